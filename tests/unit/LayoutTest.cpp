/*
 * Checks where the launcher's regions land in pixels and which region a point belongs to.
 * computeLayout fills one rectangle for each region from the window size, the scale, whether there
 * is a banner and which links are set. hitRegionAt and captionHitAt read the rectangles in the
 * shared launcher record, so their tests lay out into launcher.hitRects first. Other tests create
 * a real window and reach the same code through its messages. All tests but the last begin with
 * resetForTest; the last needs the shared state not yet set up.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TestWindow.h"
#include "app/LauncherState.h"
#include "ui/Layout.h"

namespace {

// If LinkCount grew, the entries missing here would silently be false.
const bool AllLinks[LinkCount] = {true, true, true, true, true, true};

// Rectangles are left, top, right, bottom, with right and bottom just outside: {952, 7, 986, 39}
// is 34 wide and 32 high.
struct Expected {
    int index;
    RECT rect;
};

// EqualRect gives only yes or no, so the message prints the rectangle found. EXPECT lets the loop
// go on and show all wrong regions at once.
void expectRects(const RECT* rects, const Expected* expected, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const RECT& want = expected[i].rect;
        const RECT& got = rects[expected[i].index];
        EXPECT_TRUE(EqualRect(&want, &got))
            << "region " << expected[i].index << ": got " << got.left << ", " << got.top << ", "
            << got.right << ", " << got.bottom;
    }
}

}  // namespace

TEST(Layout, StandardWindowAtScaleOne) {
    resetForTest();
    RECT rects[HitRegionCount];
    computeLayout(1000, 620, true, AllLinks, rects);
    // Link slots are 44 high with gaps of 12, so each starts 56 below the one before: 70, 126 and,
    // for the sixth, 70 + 5 * 56 = 350.
    const Expected expected[] = {
        {HitClose, {952, 7, 986, 39}},     {HitMinimize, {912, 7, 946, 39}},
        {HitStart, {728, 490, 976, 564}},  {HitRetry, {728, 574, 976, 602}},
        {HitBanner, {24, 66, 580, 378}},   {HitLink1, {932, 70, 976, 114}},
        {HitLink1 + 1, {932, 126, 976, 170}}, {HitLink1 + 5, {932, 350, 976, 394}},
        {HitRepair, {598, 568, 682, 590}},
    };
    expectRects(rects, expected, sizeof(expected) / sizeof(expected[0]));
}

TEST(Layout, ScaleOneAndAHalf) {
    resetForTest();
    launcher.uiScale = 1.5;
    RECT rects[HitRegionCount];
    computeLayout(1500, 930, true, AllLinks, rects);
    // Mostly the values of scale one times 1.5, with halves rounded up: the close button's top 7
    // becomes 10.5, then 11. The banner's height comes from its scaled width instead: 834 * 9 / 16
    // is 469 when cut to whole pixels, so its bottom is 99 + 469 = 568, not 378 * 1.5 = 567.
    const Expected expected[] = {
        {HitClose, {1428, 11, 1479, 59}},      {HitStart, {1092, 735, 1464, 846}},
        {HitBanner, {36, 99, 870, 568}},       {HitLink1, {1398, 105, 1464, 171}},
        {HitLink1 + 1, {1398, 189, 1464, 255}}, {HitLink6, {1398, 525, 1464, 591}},
        {HitRepair, {897, 852, 1023, 885}},
    };
    expectRects(rects, expected, sizeof(expected) / sizeof(expected[0]));
}

TEST(Layout, BannerFitsByWidthOrByHeight) {
    resetForTest();
    // The banner keeps a 16:9 shape. In the wide window the height limits it: 352 * 16 / 9 cuts to
    // 625, so the right edge is 24 + 625 = 649.
    struct Case {
        int W, H;
        RECT banner;
    } cases[] = {
        {1000, 620, {24, 66, 580, 378}},  // aW 556, fH 312 within aH 352
        {2000, 620, {24, 66, 649, 418}},  // fH 639 > aH 352: 625 x 352
    };
    for (const Case& c : cases) {
        RECT got = bannerFit(c.W, c.H);
        EXPECT_TRUE(EqualRect(&c.banner, &got)) << c.W << " x " << c.H << ": " << got.right
                                                << ", " << got.bottom;
    }
}

TEST(Layout, AbsentBannerAndLinksAreEmptyAndLeaveGaps) {
    resetForTest();
    const bool links[LinkCount] = {true, false, true, false, false, false};
    RECT rects[HitRegionCount];
    computeLayout(1000, 620, false, links, rects);
    EXPECT_TRUE(IsRectEmpty(&rects[HitBanner]));
    // IsRectEmpty accepts any rectangle without area, so zeros are checked as well. `rects` starts
    // uninitialised, which means computeLayout has to write the absent regions too.
    EXPECT_EQ(0, rects[HitBanner].right);
    EXPECT_EQ(0, rects[HitLink1 + 1].right);
    EXPECT_EQ(0, rects[HitLink1 + 5].bottom);
    // Link 3 at its own slot: 70 + 2 * (44 + 12).
    RECT third = {932, 182, 976, 226};
    EXPECT_TRUE(EqualRect(&third, &rects[HitLink1 + 2]));
}

TEST(Layout, LayoutPassReadsBannersAndLinksFromTheRecord) {
    resetForTest();
    TestWindow window(50, 50, 1000, 620);
    ASSERT_NE(nullptr, window.handle);
    // Creation sized the window: the fixed regions are there, the others not.
    RECT close = {952, 7, 986, 39};
    EXPECT_TRUE(EqualRect(&close, &launcher.hitRects[HitClose]));
    EXPECT_TRUE(IsRectEmpty(&launcher.hitRects[HitBanner]));
    EXPECT_TRUE(IsRectEmpty(&launcher.hitRects[HitLink1 + 3]));

    // What the artwork loader does once banners are in.
    {
        // The lock is held only for this block and given back before the message below starts a
        // new layout.
        StateLockHold hold;
        launcher.bannerCount = 1;
        wcscpy(launcher.linkUrls[3], L"https://example.invalid/");
    }
    // The size is the same as before, so the banner and link can appear only because the layout
    // pass reads the record again.
    SendMessageW(window.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 620));
    RECT banner = {24, 66, 580, 378};
    RECT link4 = {932, 238, 976, 282};
    EXPECT_TRUE(EqualRect(&banner, &launcher.hitRects[HitBanner]));
    EXPECT_TRUE(EqualRect(&link4, &launcher.hitRects[HitLink1 + 3]));
    launcher.bannerCount = 0;
}

TEST(HitRegion, EdgesAndTheRetryAndRepairRules) {
    resetForTest();
    computeLayout(1000, 620, true, AllLinks, launcher.hitRects);
    struct Case {
        int x, y;
        UpdatePhase phase;
        int region;
    } cases[] = {
        {952, 7, Working, HitClose},      // top-left corner is inside
        {985, 38, Working, HitClose},
        {986, 20, Working, -1},           // right edge is outside
        {960, 39, Working, -1},           // bottom edge is outside
        {946, 20, Working, -1},           // between minimise and close
        {930, 20, Working, HitMinimize},
        {800, 580, Working, -1},          // Retry only counts after a failed run
        {800, 580, Ready, -1},
        {800, 580, Restarting, -1},
        {800, 580, Failed, HitRetry},
        {800, 500, Working, HitStart},
        {300, 200, Working, HitBanner},
        {954, 92, Ready, HitLink1},
        {954, 120, Ready, -1},            // gap between link slots
        {500, 20, Working, -1},
        {600, 580, Working, -1},          // Repair only counts after a finished run
        {600, 580, Restarting, -1},
        {600, 580, Ready, HitRepair},
        {681, 589, Failed, HitRepair},
        {682, 580, Failed, -1},
    };
    for (const Case& c : cases) {
        // hitRegionAt takes the phase from the shared record, so it is stored before each call.
        // The rectangles never change here: (800, 580) lies inside Retry's in all phases and
        // counts only in Failed.
        storePhase(c.phase);
        EXPECT_EQ(c.region, hitRegionAt(c.x, c.y)) << c.x << ", " << c.y << " phase " << c.phase;
    }
}

TEST(CaptionDrag, HeaderBandDragsExceptOverControls) {
    resetForTest();
    computeLayout(1000, 620, false, AllLinks, launcher.hitRects);
    // The header band is 46 rows high at scale one, so row 45 is the last that drags.
    EXPECT_EQ(HTCAPTION, captionHitAt(300, 45));  // title text, last header row
    EXPECT_EQ(HTCLIENT, captionHitAt(300, 46));
    EXPECT_EQ(HTCAPTION, captionHitAt(20, 20));   // logo tile
    EXPECT_EQ(HTCAPTION, captionHitAt(0, 0));
    EXPECT_EQ(HTCLIENT, captionHitAt(960, 20));   // close
    EXPECT_EQ(HTCLIENT, captionHitAt(920, 20));   // minimise
    EXPECT_EQ(HTCLIENT, captionHitAt(5, 600));

    // 46 * 1.5 = 69, so the last dragging row is now 68.
    launcher.uiScale = 1.5;
    computeLayout(1500, 930, false, AllLinks, launcher.hitRects);
    EXPECT_EQ(HTCAPTION, captionHitAt(300, 68));
    EXPECT_EQ(HTCLIENT, captionHitAt(300, 69));
}

TEST(CaptionDrag, WindowAnswersWithScreenCoordinatesEvenLeftOfTheScreen) {
    resetForTest();
    // Partly off-screen, as the smallest scale can place it: negative x
    // must survive the 16-bit packing.
    TestWindow window(-300, 40, 1000, 620);
    ASSERT_NE(nullptr, window.handle);
    // x 100 in a window at -300 is -200 on the screen. In 16 bits that reads as 65336 unless the
    // sign is restored. The points from x 500 on have positive screen positions, so both signs are
    // covered.
    EXPECT_EQ(HTCAPTION, window.hitTestAt(100, 45));
    EXPECT_EQ(HTCLIENT, window.hitTestAt(100, 46));
    EXPECT_EQ(HTCAPTION, window.hitTestAt(500, 10));
    EXPECT_EQ(HTCLIENT, window.hitTestAt(960, 20));
    EXPECT_EQ(HTCLIENT, window.hitTestAt(930, 20));
    EXPECT_EQ(HTCLIENT, window.hitTestAt(500, 300));
}

TEST(WindowProc, MessagesBeforeTheSharedStateExistGetDefaultHandling) {
    // No resetForTest: the lock has never been initialised in this process
    // (ctest runs every case in a process of its own).
    if (stateLockReady()) {
        GTEST_SKIP() << "needs a fresh process";
    }
    // Creating the window already sends messages, so the window procedure runs without the lock
    // from here on.
    TestWindow window(0, 0, 400, 300);
    ASSERT_NE(nullptr, window.handle);
    ShowWindow(window.handle, SW_SHOWNOACTIVATE);
    // Sends a pending WM_PAINT straight to the window procedure, so painting without the shared
    // state is covered too.
    UpdateWindow(window.handle);
    SendMessageW(window.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
    SendMessageW(window.handle, WM_STATE_CHANGED, 0, 0);
    // The record still has its zeros from program start: WM_SIZE must not have run a layout.
    EXPECT_TRUE(IsRectEmpty(&launcher.hitRects[HitClose]));
}
