// Pause and Resume where Repair sits: when the control offers which, what
// the status line says while paused, and how the control looks.
#include <gtest/gtest.h>

#include <string>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/PauseControl.h"
#include "app/Startup.h"
#include "ui/FrameSnapshot.h"
#include "ui/Layout.h"
#include "ui/RepairButton.h"
#include "ui/Scene.h"
#include "ui/SceneLayers.h"

// The phase decides first: in Ready, Failed and Restarting the control is absent, even with 5
// bytes left or the pause flag set. Within Working the pause flag outranks the byte count, so a
// paused run with 0 bytes left still offers Resume, while an unpaused one needs at least 1 byte
// left to offer Pause.
TEST(PauseControl, OffersPauseOnlyWhileBytesAreToComeAndResumeWhilePaused) {
    struct Case {
        LONG phase;
        uint64_t left;
        bool paused;
        PauseControl control;
    } cases[] = {
        {Working, 0, false, PauseAbsent},   {Working, 1, false, PauseOffered},
        {Working, 1, true, ResumeOffered},  {Working, 0, true, ResumeOffered},
        {Ready, 5, false, PauseAbsent},     {Failed, 5, true, PauseAbsent},
        {Restarting, 5, true, PauseAbsent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.control, pauseControlFor(c.phase, c.left, c.paused))
            << c.phase << " " << c.left << " " << c.paused;
    }
}

// Each amount picks its own unit in steps of 1024, with two decimals: 700 * 1024 bytes reads
// 700.00 KB beside 5 << 20 as 5.00 MB, and 1536 << 20 reads 1.50 GB. Zero of zero is still a full
// sentence, in KB.
TEST(PauseControl, PausedLineGivesTheBytesDoneOfTheBytesToCome) {
    struct Case {
        uint64_t done;
        uint64_t total;
        const wchar_t* line;
    } cases[] = {
        {0, 0, L"Update paused: 0.00 KB of 0.00 KB downloaded. Press Resume to go on."},
        {1536ull << 20, 3ull << 30,
         L"Update paused: 1.50 GB of 3.00 GB downloaded. Press Resume to go on."},
        {700 * 1024, 5ull << 20,
         L"Update paused: 700.00 KB of 5.00 MB downloaded. Press Resume to go on."},
    };
    for (const Case& c : cases) {
        wchar_t line[600];
        formatPausedStatus(englishTextSet(), line, 600, c.done, c.total);
        EXPECT_STREQ(c.line, line);
    }
    // The sentence is a pattern held in the text set, filled with the done amount before the
    // total. A text that replaces it must keep two %ls in that order.
    TextSet words = englishTextSet();
    wcscpy(words.text[TextPaused], L"%ls / %ls");
    wchar_t line[600];
    formatPausedStatus(words, line, 600, 2048, 4096);
    EXPECT_STREQ(L"2.00 KB / 4.00 KB", line);
}

namespace {

// In client pixels, 84 wide and 22 high; right and bottom lie just outside the box.
const RECT RepairBox = {598, 568, 682, 590};

// The control alone, in phase with the control offered and the caption
// of Repair given, on the standard window.
struct Control {
    Control(LONG phase, PauseControl control, const wchar_t* repairCaption = nullptr)
        : canvas(1000, 620) {
        // The reset has to come first, because the phase, the hit rectangles and the caption are
        // all written into the shared launcher state, and the snapshot is taken only after them.
        resetForTest();
        createFonts();
        storePhase((UpdatePhase)phase);
        bool links[LinkCount] = {};
        computeLayout(1000, 620, false, links, launcher.hitRects);
        if (repairCaption) {
            wcscpy(launcher.texts.text[TextRepair], repairCaption);
        }
        FrameSnapshot snapshot;
        takeFrameSnapshot(&snapshot);
        // Set on the snapshot and not through a run, so a case can pair a phase with a control
        // whatever pause flag or byte count the launcher holds.
        snapshot.progress.pauseControl = control;
        paintRepairButton(canvas.dc, makeScene(snapshot, 1000, 620, nullptr));
    }
    Canvas canvas;
};

bool sameBox(const Canvas& a, const Canvas& b, RECT box) {
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            if (a.at(x, y) != b.at(x, y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(PauseControl, ReadsPauseAndResumeInRepairsActiveLookDuringARun) {
    struct Case {
        PauseControl control;
        const wchar_t* caption;
    } cases[] = {{PauseOffered, L"Pause"}, {ResumeOffered, L"Resume"}};
    // The baseline: Working with no pause control draws Repair without the colour that the offered
    // control must show.
    Control repair(Working, PauseAbsent);
    EXPECT_FALSE(anyPixel(repair.canvas, RepairBox, 0xCEA85C)) << "dim while a run is on";
    for (const Case& c : cases) {
        Control shown(Working, c.control);
        // As Repair would look after a run, had its caption these words.
        Control expected(Ready, PauseAbsent, c.caption);
        EXPECT_TRUE(anyPixel(shown.canvas, RepairBox, 0xCEA85C)) << c.caption;
        // Pixel equality with a Ready control carrying the same caption ties the look to Repair's
        // own; the check after it proves that the baseline was really replaced.
        EXPECT_TRUE(sameBox(expected.canvas, shown.canvas, RepairBox)) << c.caption;
        EXPECT_FALSE(sameBox(repair.canvas, shown.canvas, RepairBox)) << c.caption;
    }
    Control pause(Working, PauseOffered);
    Control resume(Working, ResumeOffered);
    EXPECT_FALSE(sameBox(pause.canvas, resume.canvas, RepairBox));
}

TEST(PauseControl, ItsChangeRepaintsTheControlAlone) {
    resetForTest();
    createFonts();
    bool links[LinkCount] = {};
    computeLayout(1000, 620, false, links, launcher.hitRects);
    FrameSnapshot snapshots[3];
    // Neighbouring snapshots differ in this value alone, so the loop covers absent to Pause and
    // Pause to Resume.
    const LONG controls[3] = {PauseAbsent, PauseOffered, ResumeOffered};
    for (int i = 0; i < 3; i++) {
        takeFrameSnapshot(&snapshots[i]);
        snapshots[i].progress.pauseControl = controls[i];
    }
    for (int i = 1; i < 3; i++) {
        RECT rects[MaxChangedRects];
        int count = changedRects(makeScene(snapshots[i - 1], 1000, 620, nullptr),
                                 makeScene(snapshots[i], 1000, 620, nullptr), rects);
        ASSERT_EQ(1, count) << i;
        RECT both;
        // The intersection equals RepairBox only if the repainted rectangle contains all of it.
        EXPECT_TRUE(IntersectRect(&both, &rects[0], &RepairBox) && EqualRect(&both, &RepairBox))
            << "the control lies inside the repainted rectangle";
        // At most 84 + 8 = 92 pixels wide, which leaves room for a small margin but not for a
        // neighbour.
        EXPECT_LE(rects[0].right - rects[0].left, (RepairBox.right - RepairBox.left) + 8);
    }
}
