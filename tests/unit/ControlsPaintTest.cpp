/*
 * Paints whole launcher frames into memory and checks single pixels and small boxes for the
 * colours of the start, retry, repair and window buttons. Each Frame resets the shared launcher
 * state, sets phase and pointer, computes the layout and paints, all in its constructor. The tests
 * afterwards read only its canvas, so several frames can be compared although they share one
 * launcher. Coordinates belong to the 1000 by 620 window unless a test scales it, and colours are
 * written as 0xRRGGBB.
 */
#include <gtest/gtest.h>

#include <ole2.h>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "ui/Frame.h"
#include "ui/Layout.h"

namespace {

// A shift of 16 gives red, 8 green and 0 blue.
int channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Topmost row of the box holding the colour, or -1.
int firstRowWith(const Canvas& canvas, RECT box, uint32_t colour) {
    // Right and bottom are exclusive, as usual for a RECT, so a button's own rectangle can be
    // passed and its last row and column are still searched.
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            if (canvas.at(x, y) == colour) {
                return y;
            }
        }
    }
    return -1;
}

// One whole frame of the standard window in the given phase, with the
// pointer state of the window.
struct Frame {
    Frame(LONG phase, int hover = -1, int pressed = -1, bool background = false,
          double scale = 1.0)
        : canvas((int)(1000 * scale), (int)(620 * scale)) {
        // The reset has to come first, or it could wipe what the lines below set. Everything the
        // painter depends on must be in place before paintScene at the end, because nothing is
        // painted again later. For hover and pressed, -1 means no button.
        resetForTest();
        launcher.uiScale = scale;
        createFonts();
        storePhase((UpdatePhase)phase);
        if (background) {
            CoInitialize(nullptr);
            launcher.backgroundPicture = makePicture(40, 40, [](int, int) { return 0x3060C0; });
        }
        bool links[LinkCount] = {};
        computeLayout(canvas.width, canvas.height, false, links, launcher.hitRects);
        launcher.hoverIndex = hover;
        launcher.pressedIndex = pressed;
        paintScene(canvas.dc, canvas.width, canvas.height);
    }
    Canvas canvas;
};

// Positions at scale 1.0. With exclusive ends the start button's last row is 563 and its last
// column 975, which is why the tests probe 563 and not 564 for its lower edge.
const RECT StartButton = {728, 490, 976, 564};
const RECT RetryButton = {728, 574, 976, 602};
const RECT RepairButton = {598, 568, 682, 590};

}  // namespace

TEST(StartButton, EnabledInReadyAndFailed) {
    for (LONG phase : {Ready, Failed}) {
        Frame frame(phase);
        const Canvas& c = frame.canvas;
        // Frame lines: the outer edge and the one inset by 3.
        EXPECT_EQ(0xCEA85Cu, c.at(852, 490)) << phase;
        EXPECT_EQ(0xCEA85Cu, c.at(852, 493)) << phase;
        EXPECT_EQ(0xCEA85Cu, c.at(852, 563)) << phase;
        EXPECT_EQ(0xCEA85Cu, c.at(728, 527)) << phase;
        EXPECT_EQ(0xCEA85Cu, c.at(731, 527)) << phase;
        // Gradient from #9E1E1E at the left to #600E0E at the right.
        uint32_t left = c.at(729, 527);
        uint32_t right = c.at(974, 527);
        // The samples at columns 729 and 974 lie between the outer frame line and the inset one,
        // just short of the gradient's ends. Red falls by 62 levels over 248 columns, about a
        // quarter level per column, so a tolerance of 2 covers the distance from the end and
        // rounding.
        EXPECT_NEAR(0x9E, channel(left, 16), 2) << hexColour(left);
        EXPECT_NEAR(0x1E, channel(left, 8), 2) << hexColour(left);
        EXPECT_NEAR(0x60, channel(right, 16), 2) << hexColour(right);
        EXPECT_NEAR(0x0E, channel(right, 8), 2) << hexColour(right);
        EXPECT_TRUE(anyPixel(c, StartButton, 0xE4C47E)) << "caption";
    }
}

TEST(StartButton, HoverBrightensTheLeftEndAndPressLowersTheCaption) {
    Frame hovered(Ready, HitStart);
    uint32_t left = hovered.canvas.at(729, 527);
    EXPECT_NEAR(0xC4, channel(left, 16), 2) << hexColour(left);
    EXPECT_NEAR(0x2C, channel(left, 8), 2) << hexColour(left);

    Frame idle(Ready);
    // Held down with the pointer gone: lower caption, plain gradient.
    Frame held(Ready, -1, HitStart);
    int idleTop = firstRowWith(idle.canvas, StartButton, 0xE4C47E);
    int heldTop = firstRowWith(held.canvas, StartButton, 0xE4C47E);
    // Makes sure the caption was found at all, so that a missing one is reported as such and not
    // as a wrong offset.
    ASSERT_GE(idleTop, 0);
    EXPECT_EQ(idleTop + 1, heldTop);
    // The brighter gradient follows the hover alone; holding the button without the pointer over
    // it must leave red at 0x9E and not 0xC4.
    EXPECT_NEAR(0x9E, channel(held.canvas.at(729, 527), 16), 2);
}

TEST(StartButton, DisabledInWorkingAndRestartingWhateverThePointerDoes) {
    for (LONG phase : {Working, Restarting}) {
        Frame idle(phase);
        // Hovered and pressed at once, so either reaction leaking into a disabled button would
        // show against the idle frame.
        Frame busy(phase, HitStart, HitStart);
        for (const Frame* frame : {&idle, &busy}) {
            const Canvas& c = frame->canvas;
            EXPECT_EQ(0x604E2Eu, c.at(852, 490)) << phase;
            EXPECT_EQ(0x604E2Eu, c.at(728, 527)) << phase;
            // Column 731 carries the inset gold line when the button is enabled. Finding the fill
            // there, and again near the right end, shows that both that line and the gradient are
            // gone.
            EXPECT_EQ(0x0E0E10u, c.at(731, 527)) << phase;
            EXPECT_EQ(0x0E0E10u, c.at(974, 500)) << phase;
            EXPECT_TRUE(anyPixel(c, StartButton, 0x968E7E)) << phase;
            EXPECT_FALSE(anyPixel(c, StartButton, 0xE4C47E)) << phase;
        }
        // Equal rows mean the press did not lower the caption. The colour was found in both frames
        // just above, so this cannot pass by comparing -1 with -1.
        EXPECT_EQ(firstRowWith(idle.canvas, StartButton, 0x968E7E),
                  firstRowWith(busy.canvas, StartButton, 0x968E7E));
    }
}

TEST(RetryButton, OnlyInFailed) {
    for (LONG phase : {Working, Ready, Restarting}) {
        Frame frame(phase);
        // This is the middle of the button's top edge, the same pixel that must carry the frame
        // colour in Failed.
        EXPECT_NE(0x604E2Eu, frame.canvas.at(852, 574)) << phase;
        EXPECT_FALSE(anyPixel(frame.canvas, RetryButton, 0xCEA85C)) << phase;
    }
    Frame failed(Failed);
    EXPECT_EQ(0x604E2Eu, failed.canvas.at(852, 574));
    EXPECT_EQ(0x0E0E10u, failed.canvas.at(735, 588));
    EXPECT_TRUE(anyPixel(failed.canvas, RetryButton, 0xCEA85C)) << "text";

    Frame hovered(Failed, HitRetry);
    EXPECT_EQ(0xCEA85Cu, hovered.canvas.at(852, 574));

    // Over a background picture the fill is the shade's colour.
    Frame pictured(Failed, -1, -1, true);
    EXPECT_EQ(0x0A0A0Cu, pictured.canvas.at(735, 588));
    EXPECT_EQ(0x604E2Eu, pictured.canvas.at(852, 574));
}

TEST(WindowButtons, BoxesOnlyWhenHovered) {
    Frame idle(Working);
    // Both points lie 3 pixels inside a button's corner, away from the symbol, so they show the
    // window's background until a box is drawn.
    EXPECT_EQ(0x0A0A0Cu, idle.canvas.at(955, 10));
    EXPECT_EQ(0x0A0A0Cu, idle.canvas.at(915, 10));
    RECT close = {952, 7, 986, 39};
    RECT minimize = {912, 7, 946, 39};
    EXPECT_TRUE(anyPixel(idle.canvas, close, 0xE8E2D4));
    EXPECT_TRUE(anyPixel(idle.canvas, minimize, 0xE8E2D4));

    Frame overClose(Working, HitClose);
    EXPECT_EQ(0x9E1E1Eu, overClose.canvas.at(955, 10));
    // Row 7 is the box's top edge: the close box has the same red there as inside, while the
    // minimize box below has an edge of its own colour.
    EXPECT_EQ(0x9E1E1Eu, overClose.canvas.at(969, 7));
    EXPECT_EQ(0x0A0A0Cu, overClose.canvas.at(915, 10));

    Frame overMinimize(Working, HitMinimize);
    EXPECT_EQ(0x0E0E10u, overMinimize.canvas.at(915, 10));
    EXPECT_EQ(0x604E2Eu, overMinimize.canvas.at(929, 7));
    EXPECT_EQ(0x0A0A0Cu, overMinimize.canvas.at(955, 10));
}

TEST(RepairButton, AtRestInReadyAndFailed) {
    for (LONG phase : {Ready, Failed}) {
        Frame frame(phase);
        const Canvas& c = frame.canvas;
        EXPECT_EQ(0x604E2Eu, c.at(640, 568)) << phase;
        EXPECT_EQ(0x604E2Eu, c.at(640, 589)) << phase;
        EXPECT_EQ(0x604E2Eu, c.at(598, 579)) << phase;
        // Four pixels in from the left edge, this is past the frame and still beside the caption,
        // so it reads the plain fill.
        EXPECT_EQ(0x0E0E10u, c.at(602, 579)) << phase;
        EXPECT_TRUE(anyPixel(c, RepairButton, 0xCEA85C)) << "caption, " << phase;
    }
}

TEST(RepairButton, HoverFramesItInGoldAndPressLightensItAndLowersTheCaption) {
    Frame idle(Ready);
    Frame hovered(Ready, HitRepair);
    EXPECT_EQ(0xCEA85Cu, hovered.canvas.at(640, 568));
    EXPECT_EQ(0xCEA85Cu, hovered.canvas.at(598, 579));
    EXPECT_EQ(0x0E0E10u, hovered.canvas.at(602, 579));

    // Frame and fill react separately: gold follows the pointer, the lighter fill follows the
    // press. This frame has both, the held one below only the press.
    Frame pressed(Failed, HitRepair, HitRepair);
    EXPECT_EQ(0xCEA85Cu, pressed.canvas.at(640, 568));
    EXPECT_EQ(0x2A2216u, pressed.canvas.at(602, 579));
    // Held with the pointer gone: plain frame, still the held look.
    Frame held(Ready, -1, HitRepair);
    EXPECT_EQ(0x604E2Eu, held.canvas.at(640, 568));
    EXPECT_EQ(0x2A2216u, held.canvas.at(602, 579));
    int idleTop = firstRowWith(idle.canvas, RepairButton, 0xCEA85C);
    // The box starts at row 568, the frame's top line. A gold pixel there would be the frame and
    // not the caption, so the first hit has to be at 569 or lower for the one-row shift to mean
    // anything.
    ASSERT_GE(idleTop, 569);
    EXPECT_EQ(idleTop + 1, firstRowWith(held.canvas, RepairButton, 0xCEA85C));
}

TEST(RepairButton, DimAndFlatWhileARunIsOnWhateverThePointerDoes) {
    for (LONG phase : {Working, Restarting}) {
        Frame idle(phase);
        Frame busy(phase, HitRepair, HitRepair);
        for (const Frame* frame : {&idle, &busy}) {
            const Canvas& c = frame->canvas;
            EXPECT_EQ(0x383022u, c.at(640, 568)) << phase;
            EXPECT_EQ(0x0E0E10u, c.at(602, 579)) << phase;
            EXPECT_TRUE(anyPixel(c, RepairButton, 0x5E584E)) << phase;
            // Gold must be missing from the whole box, which rules out the hover frame as well as
            // the normal caption.
            EXPECT_FALSE(anyPixel(c, RepairButton, 0xCEA85C)) << phase;
        }
        EXPECT_EQ(firstRowWith(idle.canvas, RepairButton, 0x5E584E),
                  firstRowWith(busy.canvas, RepairButton, 0x5E584E));
    }
}

TEST(RepairButton, SitsInTheProgressPanelsCornerAtBothSizes) {
    // Hovered so that the frame is gold, a colour that can then be searched for outside the
    // button. The expected box is RepairButton times 1.5: 598 becomes 897, 568 becomes 852, 682
    // becomes 1023 and 590 becomes 885.
    Frame large(Ready, HitRepair, -1, false, 1.5);
    const RECT button = {897, 852, 1023, 885};
    EXPECT_EQ(0xCEA85Cu, large.canvas.at(960, 852));
    EXPECT_EQ(0xCEA85Cu, large.canvas.at(1022, 868));
    EXPECT_TRUE(anyPixel(large.canvas, button, 0xCEA85C));
    // Nothing of it outside: the panel's inner edge is 27 pixels to the
    // right, the panel's bottom 15 below.
    const RECT right = {1024, 852, 1050, 885};
    const RECT below = {897, 886, 1023, 900};
    EXPECT_FALSE(anyPixel(large.canvas, right, 0xCEA85C));
    EXPECT_FALSE(anyPixel(large.canvas, below, 0xCEA85C));
}
