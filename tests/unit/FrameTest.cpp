#include <gtest/gtest.h>

#include <ole2.h>
#include <olectl.h>

#include "Canvas.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "ui/Backdrop.h"
#include "ui/Frame.h"
#include "ui/Header.h"
#include "ui/Layout.h"
#include "ui/ProgressPanel.h"

namespace {

int red(uint32_t c) { return (c >> 16) & 0xFF; }

// A fresh record at the given scale, with the real fonts.
void startAtScale(double scale) {
    resetForTest();
    launcher.uiScale = scale;
    createFonts();
}

struct ComApartment {
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

}  // namespace

TEST(Ridges, SamplesAndHeightsAtTheStandardSize) {
    EXPECT_EQ(5, ridgeStep(1000));
    EXPECT_EQ(309, ridgeY(0, 0, 1000, 620));  // 309.99997 before truncation
    EXPECT_EQ(326, ridgeY(1, 0, 1000, 620));
    EXPECT_EQ(421, ridgeY(1, 500, 1000, 620));

    POINT points[RidgeMaxPoints];
    for (int m = 0; m < RidgeCount; m++) {
        int count = ridgeSamples(m, 1000, 620, points);
        EXPECT_EQ(201, count) << m;
        EXPECT_EQ(0, points[0].x);
        EXPECT_EQ(1000, points[200].x);
    }
    // One pixel wider: same step, so the last sample is still x = 1000.
    int count = ridgeSamples(0, 1001, 620, points);
    EXPECT_EQ(201, count);
    EXPECT_EQ(1000, points[count - 1].x);
}

TEST(Ridges, NeverMoreThanTheBufferHolds) {
    POINT points[RidgeMaxPoints];
    for (int W : {1, 239, 240, 479, 1920, 3840, 65535}) {
        int count = ridgeSamples(3, W, 620, points);
        EXPECT_LE(count, RidgeMaxSamples) << W;
        EXPECT_LE(count, 241) << W;
        EXPECT_LE(points[count - 1].x, W);
    }
}

TEST(Frame, HeaderWithoutBackgroundAtScaleOne) {
    startAtScale(1.0);
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);

    EXPECT_EQ(46, headerHeight());
    RECT title = titleRect(1000);
    EXPECT_EQ(54, title.left);
    EXPECT_EQ(890, title.right);
    EXPECT_EQ(46, title.bottom);

    // Opaque header shade, away from the tile and the title's letters.
    for (int x : {0, 8, 600, 950, 999}) {
        EXPECT_EQ(0x0A0A0Cu, canvas.at(x, 2)) << x;
        EXPECT_EQ(0x0A0A0Cu, canvas.at(x, 45)) << x;
    }
    // The separator covers y = 46 from one side to the other.
    for (int x : {0, 1, 500, 998, 999}) {
        EXPECT_EQ(0x604E2Eu, canvas.at(x, 46)) << x;
    }
    // Below it the backdrop shows again.
    EXPECT_NE(0x604E2Eu, canvas.at(500, 47));
    EXPECT_NE(0x0A0A0Cu, canvas.at(500, 47));

    // Logo tile (16, 9, 44, 37): outline, fill, inner border inset by 4.
    RECT tile = logoTileRect();
    EXPECT_EQ(16, tile.left);
    EXPECT_EQ(9, tile.top);
    EXPECT_EQ(44, tile.right);
    EXPECT_EQ(37, tile.bottom);
    EXPECT_EQ(0x802248u, canvas.at(16, 23));
    EXPECT_EQ(0xD24A7Cu, canvas.at(18, 23));
    EXPECT_EQ(0xECD6BEu, canvas.at(20, 13));
    EXPECT_EQ(0xECD6BEu, canvas.at(39, 32));
    EXPECT_EQ(0xD24A7Cu, canvas.at(40, 32));

    // Text after the title has no extra letter spacing.
    EXPECT_EQ(0, GetTextCharacterExtra(canvas.dc));
}

TEST(Frame, HeaderAtScaleOneAndAHalf) {
    startAtScale(1.5);
    Canvas canvas(1500, 930);
    paintScene(canvas.dc, 1500, 930);
    EXPECT_EQ(69, headerHeight());
    RECT tile = logoTileRect();
    EXPECT_EQ(24, tile.left);
    EXPECT_EQ(14, tile.top);
    EXPECT_EQ(66, tile.right);
    EXPECT_EQ(56, tile.bottom);
    EXPECT_EQ(0x0A0A0Cu, canvas.at(1000, 68));
    EXPECT_EQ(0x604E2Eu, canvas.at(1000, 69));
    EXPECT_EQ(0x604E2Eu, canvas.at(1499, 69));
    EXPECT_NE(0x604E2Eu, canvas.at(1000, 70));
    // Tile of 42: inner border inset by 42 / 9 + 1 = 5.
    EXPECT_EQ(0x802248u, canvas.at(24, 35));
    EXPECT_EQ(0xD24A7Cu, canvas.at(28, 35));
    EXPECT_EQ(0xECD6BEu, canvas.at(29, 19));
    EXPECT_EQ(0xECD6BEu, canvas.at(60, 50));
}

TEST(Frame, LandscapeShowsSunRidgesAndSky) {
    startAtScale(1.0);
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);
    // Sun disc centre (740, 161): the pale disc blended over the glow.
    uint32_t sun = canvas.at(740, 161);
    EXPECT_GE(red(sun), 0x90) << hexColour(sun);
    // Sky high up at the left: close to the top colour #1E2126.
    uint32_t sky = canvas.at(100, 60);
    EXPECT_NEAR(0x1E, red(sky), 3) << hexColour(sky);
    // Near the bottom left, the nearest ridge's colour.
    EXPECT_EQ(0x0C0C0Eu, canvas.at(40, 610));
}

TEST(Frame, PictureBackgroundIsCroppedNotStretchedUnderAThinnerHeader) {
    startAtScale(1.0);
    ComApartment com;
    // 400 x 200 in four vertical bands; at 1000 x 620 the middle 322.6
    // columns (from 38.7) cover the window, so the bands meet at about
    // x = 190, 500 and 810. Stretched, the first would end at 250.
    IPicture* picture = makePicture(400, 200, [](int x, int) {
        const uint32_t colours[] = {0xC00000, 0x00C000, 0xC0C000, 0x0000C0};
        return colours[x / 100];
    });
    ASSERT_NE(nullptr, picture);
    launcher.backgroundPicture = picture;  // the record owns the reference
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);

    // Rows clear of the panels: between the header and the news panel,
    // and between the news and the progress panel.
    for (int y : {55, 452}) {
        EXPECT_EQ(0xC00000u, canvas.at(5, y)) << y;
        EXPECT_EQ(0xC00000u, canvas.at(180, y)) << y;
        EXPECT_EQ(0x00C000u, canvas.at(200, y)) << y;
        EXPECT_EQ(0x00C000u, canvas.at(490, y)) << y;
        EXPECT_EQ(0xC0C000u, canvas.at(510, y)) << y;
        EXPECT_EQ(0xC0C000u, canvas.at(800, y)) << y;
        EXPECT_EQ(0x0000C0u, canvas.at(820, y)) << y;
        EXPECT_EQ(0x0000C0u, canvas.at(995, y)) << y;
    }
    // Top to bottom: covered, no letterbox.
    EXPECT_EQ(0x00C000u, canvas.at(300, 50));
    EXPECT_EQ(0x00C000u, canvas.at(300, 610));

    // Header shade at alpha 170: the picture shows through.
    uint32_t header = canvas.at(300, 2);
    EXPECT_NEAR(0x0A * 170 / 255, red(header), 3) << hexColour(header);
    EXPECT_NEAR(0x0A * 170 / 255 + 0xC0 * 85 / 255, (header >> 8) & 0xFF, 3) << hexColour(header);
    EXPECT_EQ(0x604E2Eu, canvas.at(300, 46));
}

TEST(Frame, StatusLineInTheProgressPanel) {
    startAtScale(1.0);
    RECT status = progressGeometry(1000, 620).status;
    EXPECT_EQ(42, status.left);
    EXPECT_EQ(558, status.top);
    // It ends S(12) left of the Repair button at (598, 568, 682, 590).
    EXPECT_EQ(586, status.right);
    EXPECT_EQ(592, status.bottom);

    setStatus(1, L"%ls", L"Cannot reach the update server.");
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);
    bool found = false;
    for (int y = status.top; y < status.bottom && !found; y++) {
        for (int x = status.left; x < status.right && !found; x++) {
            found = canvas.at(x, y) == 0xEB6E5A;
        }
    }
    EXPECT_TRUE(found) << "no error-coloured pixel in the status line";
}

TEST(Frame, PaintingTwiceGivesTheSameFrame) {
    startAtScale(1.0);
    Canvas first(1000, 620);
    Canvas second(1000, 620);
    second.fill(0xFFFFFF);
    paintScene(first.dc, 1000, 620);
    paintScene(second.dc, 1000, 620);
    GdiFlush();
    int differing = 0;
    for (int i = 0; i < 1000 * 620; i++) {
        differing += (first.bits[i] & 0xFFFFFF) != (second.bits[i] & 0xFFFFFF);
    }
    EXPECT_EQ(0, differing);
}

TEST(Frame, LeavesNoGdiObjectBehind) {
    startAtScale(1.0);
    ComApartment com;
    // The picture holds a bitmap of its own for as long as it lives.
    IPicture* picture = makePicture(64, 40, [](int x, int) { return x * 0x030201u; });
    ASSERT_NE(nullptr, picture);
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);  // first use may set up lasting objects
    int before = gdiHeadroom();
    for (int i = 0; i < 3; i++) {
        paintScene(canvas.dc, 1000, 620);
    }
    launcher.backgroundPicture = picture;  // the record owns the reference
    for (int i = 0; i < 3; i++) {
        paintScene(canvas.dc, 1000, 620);
    }
    EXPECT_EQ(before, gdiHeadroom());
}

TEST(Frame, WindowGetsTheWholeFrameAndKeepsNoObjects) {
    startAtScale(1.0);
    TestWindow window(40, 30, 1000, 620);
    ASSERT_NE(nullptr, window.handle);
    ShowWindow(window.handle, SW_SHOWNOACTIVATE);
    window.repaint();
    EXPECT_EQ(0x0A0A0Cu, window.pixel(600, 2));
    EXPECT_EQ(0x604E2Eu, window.pixel(500, 46));
    EXPECT_EQ(0xD24A7Cu, window.pixel(18, 23));
    EXPECT_EQ(0x0C0C0Eu, window.pixel(40, 610));

    int headroom = gdiHeadroom();
    for (int i = 0; i < 3; i++) {
        window.repaint();
    }
    EXPECT_EQ(headroom, gdiHeadroom());
}
