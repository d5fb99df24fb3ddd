/*
 * Checks the progress, banner and news panels both through the helpers that compute their texts
 * and rectangles and through pixels of a painted window. The helper tests pass snapshots or plain
 * values and compare the results with tables. The painting tests fill the global launcher state,
 * call paintScene on an off-screen canvas and probe single pixels, mostly on either side of an
 * edge. Because that state is shared, each painted setup resets it first, and a canvas has to be
 * painted before the next setup replaces the state. Sizes are for a 1000 by 620 window at scale 1,
 * except where the rate text is also checked at scale 1.5.
 */
#include <gtest/gtest.h>

#include <ole2.h>

#include <string>
#include <vector>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/Scale.h"
#include "app/Startup.h"
#include "net/TextHelpers.h"
#include "ui/BannerPanel.h"
#include "ui/Frame.h"
#include "ui/Layout.h"
#include "ui/NewsPanel.h"
#include "ui/ProgressPanel.h"

namespace {

const uint64_t KiB = 1024;
const uint64_t MiB = 1024 * 1024;

// Starts from a zeroed snapshot, so the download rate and bytes left stay 0 unless the caller sets
// them afterwards.
ProgressSnapshot snapshot(LONG phase, uint64_t totalDone, uint64_t total, const wchar_t* file,
                          uint64_t fileDone, uint64_t fileTotal) {
    ProgressSnapshot s = {};
    s.phase = phase;
    s.totalBytesDone = totalDone;
    s.totalBytesTotal = total;
    copyWide(s.currentFile, 400, file);
    s.fileBytesDone = fileDone;
    s.fileBytesTotal = fileTotal;
    return s;
}

}  // namespace

TEST(ProgressPanel, RowsByPhaseAndCounters) {
    // Percentages are not capped: 3 MiB of 2 MiB reads 150%. Sizes use units of 1024, so a
    // 100-byte file shows as 0.10 KB. In the Ready phase the total reads 100% with a bar of 1 of 1
    // whatever the counters hold, and the figures in brackets are dropped when nothing was
    // downloaded.
    struct Case {
        const char* name;
        ProgressSnapshot s;
        const wchar_t* totalFigures;
        uint64_t totalBarDone, totalBarTotal;
        const wchar_t* fileText;
        // Gold marks a finished state: Ready with no file, or with a file whose bytes are all
        // done. A file at 2 of 4 bytes keeps the plain colour and its own figures even in Ready.
        bool gold;
        const wchar_t* fileFigures;
        uint64_t fileBarDone;
    } cases[] = {
        {"before any counters", snapshot(Working, 0, 0, L"", 0, 0),
         L"0%  [0.00 KB of 0.00 KB]", 0, 0, L"", false, L"", 0},
        {"a quarter of the pass", snapshot(Working, 512 * KiB, 2 * MiB, L"data\\a.pak", 1, 100),
         L"25%  [512.00 KB of 2.00 MB]", 512 * KiB, 2 * MiB, L"data\\a.pak", false,
         L"1%  [0.00 KB of 0.10 KB]", 1},
        {"more done than total", snapshot(Failed, 3 * MiB, 2 * MiB, L"", 0, 0),
         L"150%  [3.00 MB of 2.00 MB]", 3 * MiB, 2 * MiB, L"", false, L"", 0},
        {"file of zero size", snapshot(Restarting, 0, 0, L"x", 0, 0), L"0%  [0.00 KB of 0.00 KB]",
         0, 0, L"x", false, L"0%  [0.00 KB of 0.00 KB]", 0},
        {"ready, nothing downloaded", snapshot(Ready, 0, 0, L"", 0, 0), L"100%", 1, 1,
         L"1.0.9 Ember  \u00B7  GAME IS UP TO DATE", true, L"100%", 1},
        {"ready after downloading", snapshot(Ready, 2 * MiB, 2 * MiB, L"", 0, 0),
         L"100%  [2.00 MB of 2.00 MB]", 1, 1, L"1.0.9 Ember  \u00B7  GAME IS UP TO DATE", true,
         L"100%", 1},
        {"ready with a finished file", snapshot(Ready, 5, 5, L"game.exe", 1, 1),
         L"100%  [0.00 KB of 0.00 KB]", 1, 1, L"game.exe", true, L"100%", 1},
        {"ready with a file in progress", snapshot(Ready, 5, 5, L"game.exe", 2, 4),
         L"100%  [0.00 KB of 0.00 KB]", 1, 1, L"game.exe", false,
         L"50%  [0.00 KB of 0.00 KB]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressRows rows;
        progressRows(c.s, englishTextSet(), L"1.0.9 Ember", &rows);
        EXPECT_STREQ(c.totalFigures, rows.totalFigures);
        EXPECT_EQ(c.totalBarDone, rows.totalBarDone);
        EXPECT_EQ(c.totalBarTotal, rows.totalBarTotal);
        EXPECT_STREQ(c.fileText, rows.fileText);
        EXPECT_EQ(c.gold, rows.fileTextGold);
        EXPECT_STREQ(c.fileFigures, rows.fileFigures);
        EXPECT_EQ(c.fileBarDone, rows.fileBarDone);
    }
}

TEST(ProgressPanel, ReadyVersionTextFallsBackToTheManifestVersion) {
    wchar_t text[120];
    // A version name wins over the manifest number, so the 7 is not shown. Without a name the
    // number is written out even when it is 0, unlike in newsVersionText, which leaves the text
    // empty then.
    readyVersionText(englishTextSet(), L"1.0.9 Ember", 7, text);
    EXPECT_STREQ(L"1.0.9 Ember", text);
    readyVersionText(englishTextSet(), L"", 0, text);
    EXPECT_STREQ(L"Version 0", text);
    readyVersionText(englishTextSet(), L"", 12, text);
    EXPECT_STREQ(L"Version 12", text);
}

TEST(ProgressPanel, GeometryAtScaleOne) {
    resetForTest();
    ProgressGeometry g = progressGeometry(1000, 620);
    const RECT expected[] = {{24, 462, 700, 600}, {42, 474, 682, 494}, {42, 496, 682, 506},
                             {42, 516, 482, 536}, {42, 516, 682, 536}, {42, 538, 682, 548},
                             {42, 558, 586, 592}, {598, 568, 682, 590}};
    // Walks the geometry's fields as an array, so its eight rectangles must be declared from panel
    // on in the order of the expected table. A field added between them or moved shifts every
    // later comparison.
    const RECT* got = &g.panel;
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(EqualRect(&expected[i], &got[i])) << i;
    }
}

namespace {

// A window ready to paint, with the given number of banners, no links and no news. It takes at
// most three banners, the number of colours it has. Building another one resets the launcher
// state, but a canvas already painted keeps its pixels, so frames can be compared afterwards.
struct PanelFrame {
    explicit PanelFrame(int banners) : canvas(1000, 620) {
        resetForTest();
        createFonts();
        CoInitialize(nullptr);
        const uint32_t colours[] = {0x2050A0, 0x20A050, 0xA05020};
        for (int i = 0; i < banners; i++) {
            uint32_t colour = colours[i];
            // Each banner is one solid colour, so a single pixel tells which one is shown, however
            // the picture is scaled.
            launcher.bannerPictures[i] = makePicture(64, 36, [colour](int, int) { return colour; });
        }
        launcher.bannerCount = banners;
        bool links[LinkCount] = {};
        // Fills the hit rectangles that painting and the tests read, among them the banner's box.
        // It runs once here, so later changes to the launcher state do not move anything.
        computeLayout(1000, 620, banners > 0, links, launcher.hitRects);
    }
    void paint() { paintScene(canvas.dc, 1000, 620); }
    Canvas canvas;
};

}  // namespace

TEST(ProgressPanel, PanelBarsAndFills) {
    PanelFrame frame(0);
    {
        StateLockHold hold;
        launcher.totalBytesDone = 512 * KiB;
        launcher.totalBytesTotal = 2 * MiB;
        copyWide(launcher.currentFile, 400, L"data\\big.pak");
        launcher.fileBytesDone = 1;
        launcher.fileBytesTotal = 100;
    }
    frame.paint();
    const Canvas& c = frame.canvas;
    // Panel outline and its opaque shade.
    EXPECT_EQ(0x604E2Eu, c.at(300, 462));
    EXPECT_EQ(0x604E2Eu, c.at(24, 530));
    EXPECT_EQ(0x604E2Eu, c.at(699, 530));
    EXPECT_EQ(0x0A0A0Cu, c.at(30, 470));
    // Total bar (42, 496, 682, 506): a quarter of 640 is a fill of 160 that
    // ends in gold at x = 201; the track follows.
    EXPECT_EQ(0x604E2Eu, c.at(400, 496));
    uint32_t end = c.at(198, 501);
    // Pixels read as 0xRRGGBB, so the shift by 16 leaves red. The fill brightens from left to
    // right: red is about 0x9E near its start and at least 0xC0 near its end.
    EXPECT_GE((end >> 16) & 0xFF, 0xC0u) << hexColour(end);
    uint32_t start = c.at(46, 501);
    EXPECT_NEAR(0x9E, (int)((start >> 16) & 0xFF), 3) << hexColour(start);
    EXPECT_EQ(0x060608u, c.at(204, 501));
    EXPECT_EQ(0x060608u, c.at(600, 501));
    // File bar at 1 %: 6 pixels would be narrower than the bar is high, so
    // only the track shows.
    EXPECT_EQ(0x604E2Eu, c.at(300, 538));
    for (int x : {44, 46, 48, 50, 300}) {
        EXPECT_EQ(0x060608u, c.at(x, 543)) << x;
    }
}

TEST(BannerPanel, FrameDotsAndNewsBesideIt) {
    PanelFrame frame(3);
    frame.paint();
    const Canvas& c = frame.canvas;
    // Frame (22, 64, 582, 380) around the banner (24, 66, 580, 378).
    EXPECT_EQ(0xCEA85Cu, c.at(300, 64));
    // A RECT's right and bottom edges are exclusive, so the frame's last row is 379 and its last
    // column 581.
    EXPECT_EQ(0xCEA85Cu, c.at(300, 379));
    EXPECT_EQ(0xCEA85Cu, c.at(22, 220));
    EXPECT_EQ(0xCEA85Cu, c.at(581, 220));
    // One dark row separates the frame at 64 from the picture, which starts at 66.
    EXPECT_EQ(0x0E0E10u, c.at(300, 65));
    EXPECT_EQ(0x2050A0u, c.at(300, 220));
    EXPECT_EQ(0x2050A0u, c.at(25, 220));
    // Dots at x = 284, 302, 320 under the banner, the first one lit.
    EXPECT_EQ(284, bannerDotX(launcher.hitRects[HitBanner], 0, 3));
    EXPECT_EQ(0xCEA85Cu, c.at(284, 390));
    EXPECT_EQ(0x604E2Eu, c.at(302, 390));
    EXPECT_EQ(0x604E2Eu, c.at(320, 390));
    EXPECT_EQ(0x604E2Eu, c.at(320, 387));
    // News panel (598, 66, 912, 442).
    EXPECT_EQ(0x604E2Eu, c.at(598, 200));
    EXPECT_EQ(0x604E2Eu, c.at(911, 200));
    EXPECT_EQ(0x604E2Eu, c.at(750, 66));
    EXPECT_EQ(0x604E2Eu, c.at(750, 441));
    EXPECT_NE(0x604E2Eu, c.at(750, 442));

    // The next banner lights the next dot; hover lightens the frame.
    launcher.bannerIndex = 4;  // 4 mod 3
    launcher.hoverIndex = HitBanner;
    frame.paint();
    EXPECT_EQ(0x20A050u, c.at(300, 220));
    EXPECT_EQ(0x604E2Eu, c.at(284, 390));
    EXPECT_EQ(0xCEA85Cu, c.at(302, 390));
    EXPECT_EQ(0xE4C47Eu, c.at(300, 64));
}

// Between the artwork loader installing banners and its WM_SIZE the banner
// box is still empty: the frame shows no banner, and the news panel keeps
// the banner's place.
TEST(BannerPanel, AnEmptyBoxShowsNoBanner) {
    PanelFrame frame(2);
    // The pictures and their count stay in place; only the box is emptied, so the picture could
    // still be drawn if painting went by the count alone.
    SetRectEmpty(&launcher.hitRects[HitBanner]);
    frame.paint();
    const Canvas& c = frame.canvas;
    EXPECT_FALSE(anyPixel(c, RECT{0, 47, 1000, 460}, 0x2050A0)) << "the banner picture";
    // News panel (24, 66, 580, 442), as without banners.
    EXPECT_EQ(0x604E2Eu, c.at(24, 200));
    EXPECT_EQ(0x604E2Eu, c.at(579, 200));
    EXPECT_EQ(0x604E2Eu, c.at(300, 66));
}

TEST(BannerPanel, OneBannerHasNoDotsTwoHaveTwo) {
    PanelFrame one(1);
    one.paint();
    EXPECT_EQ(0xCEA85Cu, one.canvas.at(300, 64));
    // The dots are centred under the banner, whose middle is (24 + 580) / 2 = 302. A lone dot
    // would sit there, so that pixel must have neither the lit nor the unlit colour.
    EXPECT_NE(0xCEA85Cu, one.canvas.at(302, 390));
    EXPECT_NE(0x604E2Eu, one.canvas.at(302, 390));

    PanelFrame two(2);
    two.paint();
    // Two dots 18 pixels apart around 302 fall at 293 and 311.
    EXPECT_EQ(0xCEA85Cu, two.canvas.at(293, 390));
    EXPECT_EQ(0x604E2Eu, two.canvas.at(311, 390));
}

TEST(NewsPanel, TakesTheBannersPlaceWithoutBanner) {
    PanelFrame frame(0);
    frame.paint();
    const Canvas& c = frame.canvas;
    // (24, 66, 580, 442), and no frame where the banner would be.
    EXPECT_EQ(0x604E2Eu, c.at(24, 200));
    EXPECT_EQ(0x604E2Eu, c.at(579, 200));
    EXPECT_EQ(0x604E2Eu, c.at(300, 66));
    EXPECT_EQ(0x604E2Eu, c.at(300, 441));
    EXPECT_NE(0xCEA85Cu, c.at(300, 64));
    // The rule under the heading: iL = 42, iW = 520; y0 = 108.
    EXPECT_EQ(0x604E2Eu, c.at(62, 108));
    EXPECT_EQ(0x604E2Eu, c.at(275, 108));
    EXPECT_NE(0x604E2Eu, c.at(276, 108));
    EXPECT_EQ(0xCEA85Cu, c.at(42, 109));
    // The gold line is 312 pixels long, three fifths of the inner width of 520. From 42 it
    // therefore ends at 353, and 354 is the first column past it.
    EXPECT_EQ(0xCEA85Cu, c.at(353, 109));
    EXPECT_NE(0xCEA85Cu, c.at(354, 109));
    EXPECT_EQ(0x604E2Eu, c.at(62, 110));
    EXPECT_NE(0x604E2Eu, c.at(61, 110));
}

TEST(NewsPanel, RectangleAndVersionText) {
    resetForTest();
    RECT banner = {24, 66, 580, 378};
    // Beside a banner the news starts 18 pixels right of the banner's edge at 580; without one it
    // takes the banner's own columns, 24 to 580.
    RECT with = newsRect(1000, 620, true, banner);
    RECT expectedWith = {598, 66, 912, 442};
    EXPECT_TRUE(EqualRect(&expectedWith, &with));
    RECT without = newsRect(1000, 620, false, banner);
    RECT expectedWithout = {24, 66, 580, 442};
    EXPECT_TRUE(EqualRect(&expectedWithout, &without));

    wchar_t text[64];
    newsVersionText(englishTextSet(), L"", 0, text);
    EXPECT_STREQ(L"", text);
    newsVersionText(englishTextSet(), L"", 12, text);
    EXPECT_STREQ(L"Version: 12", text);
    std::wstring eighty(80, L'v');
    newsVersionText(englishTextSet(), eighty.c_str(), 12, text);
    // The version name is shown without the "Version:" label and cut to fit: 63 characters and the
    // terminator fill the 64.
    EXPECT_EQ(std::wstring(63, L'v'), text);
}

TEST(NewsPanel, WelcomeTextWhenTheNewsIsEmpty) {
    // The same frame for no news and for empty news; real news differs.
    PanelFrame none(0);
    none.paint();
    PanelFrame empty(0);
    // The news has to be set after the frame is built, because the constructor resets the launcher
    // state, and before the frame is painted.
    launcher.newsText = (wchar_t*)calloc(1, sizeof(wchar_t));
    empty.paint();
    PanelFrame news(0);
    launcher.newsText = _wcsdup(L"Servers restart at noon.");
    news.paint();
    // GDI may hold drawing calls back in a batch; the flush completes them before the pixels are
    // compared.
    GdiFlush();
    int differ = 0;
    int differNews = 0;
    // Compares only the panel's text area: the inner width of 520 from x = 42, and rows below the
    // heading's rule, which ends at 110.
    for (int y = 118; y < 402; y++) {
        for (int x = 42; x < 562; x++) {
            differ += none.canvas.at(x, y) != empty.canvas.at(x, y);
            differNews += none.canvas.at(x, y) != news.canvas.at(x, y);
        }
    }
    EXPECT_EQ(0, differ);
    EXPECT_GT(differNews, 0);
}

TEST(ProgressPanel, RateTextGivesSpeedAndTimeLeft) {
    // Time left is rounded up to whole seconds, then cut down to minutes: 1560 MiB at 13002342
    // bytes/s is 125.8 s, so 126 s, shown as 2 min. One byte more than 59 s' worth makes 60 s and
    // so 1 min. 25 GiB at 100 KiB/s is 262144 s, or 72 h 49 min. Hours stop at 99999, and a rate
    // of 0 gives no text at all.
    const struct {
        uint64_t rate, left;
        const wchar_t* text;
    } cases[] = {
        {0, 5 * MiB, L""},
        {13002342, 1560 * MiB, L"12.40 MB/s, 2 min left"},
        {MiB, 0, L"1.00 MB/s, 0 s left"},
        {MiB, 1, L"1.00 MB/s, 1 s left"},
        {MiB, 59 * MiB, L"1.00 MB/s, 59 s left"},
        {MiB, 59 * MiB + 1, L"1.00 MB/s, 1 min left"},
        {MiB, 3599 * MiB, L"1.00 MB/s, 59 min left"},
        {MiB, 3600 * MiB, L"1.00 MB/s, 1 h 0 min left"},
        {100 * KiB, 25 * 1024 * MiB, L"100.00 KB/s, 72 h 49 min left"},
        {1, UINT64_MAX, L"0.00 KB/s, 99999 h 0 min left"},
        {3 * 1024 * MiB, 10 * 1024 * MiB, L"3.00 GB/s, 4 s left"},
    };
    for (const auto& c : cases) {
        wchar_t text[64];
        formatRateText(englishTextSet(), text, c.rate, c.left);
        EXPECT_STREQ(c.text, text) << c.rate << " " << c.left;
    }
    // Shown only while the update works.
    ProgressSnapshot s = snapshot(Working, MiB, 2 * MiB, L"a.pak", 1, 2);
    s.downloadRate = MiB;
    s.downloadBytesLeft = MiB;
    ProgressRows rows;
    progressRows(s, englishTextSet(), L"", &rows);
    EXPECT_STREQ(L"1.00 MB/s, 1 s left", rows.rateText);
    // The rate and bytes left are still set here, so it is the phase alone that removes the text.
    for (LONG phase : {Ready, Failed}) {
        s.phase = phase;
        progressRows(s, englishTextSet(), L"", &rows);
        EXPECT_STREQ(L"", rows.rateText);
    }
}

namespace {

// Columns of the total row (between its top and bottom) that hold ink, that
// is any pixel other than the panel's shade.
std::vector<bool> inkColumns(const Canvas& canvas, int width, const RECT& row) {
    // Indexed by the canvas's x, not by the offset in the row, so columns outside the row stay
    // false.
    std::vector<bool> ink(width, false);
    for (int x = row.left; x < row.right; x++) {
        for (int y = row.top; y < row.bottom; y++) {
            if (canvas.at(x, y) != 0x0A0A0Cu) {
                ink[x] = true;
            }
        }
    }
    return ink;
}

}  // namespace

// The speed sits in the total row between the "Total progress:" label and
// the figures, clear of both, at both standard sizes; without a rate the
// row is as before.
TEST(ProgressPanel, RateTextSitsBetweenLabelAndFigures) {
    const struct {
        int W, H;
        double scale;
    } sizes[] = {{1000, 620, 1.0}, {1500, 930, 1.5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.W);
        resetForTest();
        // Set before the fonts and the geometry are made, so that both, and the S() margins below,
        // belong to the same size.
        launcher.uiScale = size.scale;
        createFonts();
        {
            StateLockHold hold;
            launcher.totalBytesDone = 1536 * MiB;
            launcher.totalBytesTotal = 3 * 1024 * MiB;
            copyWide(launcher.currentFile, 400, L"data\\big.pak");
            launcher.fileBytesDone = 1;
            launcher.fileBytesTotal = 100;
        }
        RECT row = progressGeometry(size.W, size.H).totalRow;
        Canvas plain(size.W, size.H);
        paintScene(plain.dc, size.W, size.H);
        {
            StateLockHold hold;
            launcher.downloadRate = 13002342;
            launcher.downloadBytesLeft = 1536 * MiB;
        }
        // A second canvas keeps the first for comparison. The counters are the same in both
        // paintings, so the rate text should be the only difference.
        Canvas rated(size.W, size.H);
        paintScene(rated.dc, size.W, size.H);

        std::vector<bool> before = inkColumns(plain, size.W, row);
        std::vector<bool> after = inkColumns(rated, size.W, row);
        // The label ends and the figures begin where the plain row's widest
        // gap of blank columns lies.
        int gapStart = 0, gapEnd = 0;
        // From x, blank runs on to the next inked column, or to the row's end, and the search
        // resumes one past it. With ink at column 5 and x at 3, the run is 3 to 4 and the next x
        // is 6. An inked x gives a run of length 0, and of equal runs the first is kept.
        for (int x = row.left; x < row.right;) {
            int blank = x;
            while (blank < row.right && !before[blank]) {
                blank++;
            }
            if (blank - x > gapEnd - gapStart) {
                gapStart = x;
                gapEnd = blank;
            }
            x = blank + 1;
        }
        // The checks below measure from this gap, so they mean something only if it really is the
        // wide space between label and figures and not one between letters.
        ASSERT_GT(gapEnd - gapStart, S(200));
        int first = -1, last = -1, elsewhere = 0;
        for (int x = row.left; x < row.right; x++) {
            bool added = after[x] && !before[x];
            bool changed = false;
            for (int y = row.top; y < row.bottom; y++) {
                // Compares the pixels themselves: a column that already had ink can change without
                // being newly inked, and text drawn over the label or the figures would show only
                // that way.
                changed = changed || rated.at(x, y) != plain.at(x, y);
            }
            if (added && first < 0) {
                first = x;
            }
            if (added) {
                last = x;
            }
            if (changed && (x < gapStart || x >= gapEnd)) {
                elsewhere++;
            }
        }
        EXPECT_EQ(0, elsewhere) << "label or figures touched";
        // With nothing drawn, first and last would still be -1 and the distances below would be
        // meaningless.
        ASSERT_GE(first, 0) << "no speed drawn";
        // Its own width, at least a few letters' worth, and a clear margin
        // on both sides.
        EXPECT_GT(last - first, S(100));
        EXPECT_GE(first - gapStart, S(12));
        // gapEnd is the first column of the figures, while last is the final inked column of the
        // rate text.
        EXPECT_GE(gapEnd - last, S(12));
    }
}
