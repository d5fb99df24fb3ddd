// The frame painted from the scene cache against the same frame painted
// straight, pixel for pixel: whole, after each kind of change repainted
// only where changedRects says, and in the real window.
#include <gtest/gtest.h>

#include <ole2.h>
#include <olectl.h>
#include <process.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "Canvas.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "net/TextHelpers.h"
#include "ui/Frame.h"
#include "ui/FrameSnapshot.h"
#include "ui/Layout.h"
#include "ui/SceneCache.h"
#include "ui/SceneLayers.h"
#include "ui/WindowFrame.h"
#include "app/LauncherStrings.h"

namespace {

struct ComApartment {
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

// Patterns that make the halftone stretch mix neighbouring pixels.
uint32_t pattern(int x, int y, int seed) {
    return (uint32_t)((x * 7 + seed) & 0xFF) << 16 | (uint32_t)((y * 5 + seed * 3) & 0xFF) << 8 |
           (uint32_t)(((x ^ y) * 3) & 0xFF);
}

IPicture* patternPicture(int width, int height, int seed) {
    return makePicture(width, height, [seed](int x, int y) { return pattern(x, y, seed); });
}

// A run in progress as a player sees it: three banners of other shapes than
// their box, six links, long news, at the given scale and client size.
void fillRecord(double scale, int W, int H, bool background) {
    resetForTest();
    launcher.uiScale = scale;
    createFonts();
    StateLockHold hold;
    copyWide(launcher.gameTitle, 200, L"Orlen Quillon");
    copyWide(launcher.versionName, 120, L"1.0.9 Ember");
    const wchar_t* labels[LinkCount] = {L"facebook", L"telegram",  L"youtube",
                                        L"discord",  L"community", L""};
    for (int k = 0; k < LinkCount; k++) {
        copyWide(launcher.linkLabels[k], 16, labels[k]);
        copyWide(launcher.linkUrls[k], 600, L"https://example.com/");
    }
    launcher.bannerPictures[0] = patternPicture(640, 360, 1);
    launcher.bannerPictures[1] = patternPicture(200, 300, 2);
    launcher.bannerPictures[2] = patternPicture(333, 187, 3);
    launcher.bannerCount = 3;
    for (int i = 0; i < 3; i++) {
        copyWide(launcher.bannerLinks[i], 600, L"https://example.com/banner");
    }
    launcher.newsText = _wcsdup(
        L"Patch 1.0.9 brings the Ember Isles, a new crafting tree, two dungeons and hundreds "
        L"of fixes to quests, sound and the map.\n\nServers restart at noon for maintenance. "
        L"The launcher keeps your game up to date while you read this.");
    launcher.newsGeneration++;
    if (background) {
        launcher.backgroundPicture = patternPicture(900, 500, 4);
    }
    copyWide(launcher.currentFile, 400, L"data\\maps\\ember_isles.pak");
    launcher.fileBytesDone = 300 * 1024 * 1024;
    launcher.fileBytesTotal = 700 * 1024 * 1024;
    launcher.totalBytesDone = 1200ull * 1024 * 1024;
    launcher.totalBytesTotal = 4096ull * 1024 * 1024;
    copyWide(launcher.statusText, 600, L"Downloading 3 / 120: data\\maps\\ember_isles.pak");
    bool links[LinkCount] = {true, true, true, true, true, true};
    computeLayout(W, H, true, links, launcher.hitRects);
}

struct Difference {
    int count;
    int x, y;
    uint32_t straight, cached;
};

Difference compare(const Canvas& straight, const Canvas& cached) {
    GdiFlush();
    Difference d = {0, -1, -1, 0, 0};
    for (int y = 0; y < straight.height; y++) {
        for (int x = 0; x < straight.width; x++) {
            uint32_t a = straight.bits[(size_t)y * straight.width + x] & 0xFFFFFF;
            uint32_t b = cached.bits[(size_t)y * cached.width + x] & 0xFFFFFF;
            if (a != b && d.count++ == 0) {
                d.x = x;
                d.y = y;
                d.straight = a;
                d.cached = b;
            }
        }
    }
    return d;
}

::testing::AssertionResult sameFrame(const Canvas& straight, const Canvas& cached) {
    Difference d = compare(straight, cached);
    if (d.count == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << d.count << " pixels differ, the first at " << d.x << "," << d.y << ": straight "
           << hexColour(d.straight) << ", cached " << hexColour(d.cached);
}

// A canvas painted from a scene cache the way the window paints: the whole
// frame first, then after each change only the rectangles changedRects
// names, one at a time.
struct CachedCanvas {
    CachedCanvas(int W, int H) : canvas(W, H) {}
    ~CachedCanvas() { freeSceneCache(&cache); }
    void paintWhole() {
        takeFrameSnapshot(&shown);
        RECT all = {0, 0, canvas.width, canvas.height};
        paintCachedScene(canvas.dc, scene(shown), all);
    }
    // Returns how many rectangles were repainted, -1 for the whole frame.
    int paintChanges() {
        FrameSnapshot next;
        takeFrameSnapshot(&next);
        RECT rects[MaxChangedRects];
        int count = changedRects(scene(shown), scene(next), rects);
        shown = next;
        if (count < 0) {
            RECT all = {0, 0, canvas.width, canvas.height};
            paintCachedScene(canvas.dc, scene(shown), all);
        }
        for (int i = 0; i < count; i++) {
            paintCachedScene(canvas.dc, scene(shown), rects[i]);
        }
        return count;
    }
    Scene scene(const FrameSnapshot& s) { return makeScene(s, canvas.width, canvas.height, &cache); }
    Canvas canvas;
    SceneCache cache;
    FrameSnapshot shown;
};

struct Size {
    int W, H;
    double scale;
};
const Size Sizes[] = {{1000, 620, 1.0}, {1500, 930, 1.5}};

}  // namespace

TEST(CachedFrame, EqualsTheStraightFrameInEveryPhaseWithAControlHovered) {
    ComApartment com;
    struct State {
        const char* name;
        LONG phase;
        int hover;
        int pressed;
        bool error;
    } states[] = {
        {"ready, Start Game hovered", Ready, HitStart, -1, false},
        {"failed, Retry hovered", Failed, HitRetry, -1, true},
        {"failed, Start Game held", Failed, -1, HitStart, true},
        {"ready, Repair hovered", Ready, HitRepair, -1, false},
        {"failed, Repair held", Failed, HitRepair, HitRepair, true},
        {"downloading, Repair hovered and held", Working, HitRepair, HitRepair, false},
        {"downloading, link 2 hovered over the news", Working, HitLink1 + 1, -1, false},
        {"downloading, link 1 hovered", Working, HitLink1, -1, false},
        {"downloading, Start Game hovered", Working, HitStart, HitStart, false},
        {"downloading, banner and close hovered", Working, HitBanner, -1, false},
    };
    for (const Size& size : Sizes) {
        for (bool background : {false, true}) {
            for (const State& state : states) {
                SCOPED_TRACE(testing::Message() << size.W << "x" << size.H << ", "
                                                << (background ? "picture, " : "landscape, ")
                                                << state.name);
                fillRecord(size.scale, size.W, size.H, background);
                storePhase((UpdatePhase)state.phase);
                launcher.statusIsError = state.error;
                launcher.hoverIndex = state.hover;
                launcher.pressedIndex = state.pressed;
                Canvas straight(size.W, size.H);
                paintScene(straight.dc, size.W, size.H);
                CachedCanvas cached(size.W, size.H);
                cached.paintWhole();
                EXPECT_TRUE(sameFrame(straight, cached.canvas));
            }
        }
    }
}

// Each kind of change, repainted only where changedRects says, leaves the
// same frame as a straight paint of the new state.
TEST(CachedFrame, RepaintingOnlyTheChangedRectanglesGivesTheStraightFrame) {
    ComApartment com;
    struct Step {
        const char* name;
        std::function<void()> change;
        int rects;  // -1: the whole frame
    };
    IPicture* arriving = patternPicture(700, 700, 9);
    const Step steps[] = {
        {"progress", [] {
             StateLockHold hold;
             launcher.fileBytesDone += 5 * 1024 * 1024;
             launcher.totalBytesDone += 5 * 1024 * 1024;
         }, 1},
        {"status text", [] { setStatus(0, L"%ls", L"Downloading 2 / 3: data/b.pak"); }, 1},
        {"nothing", [] {}, 0},
        {"hover onto link 2", [] { launcher.hoverIndex = HitLink1 + 1; }, 1},
        {"hover from link 2 to link 1", [] { launcher.hoverIndex = HitLink1; }, 2},
        {"hover to the close button", [] { launcher.hoverIndex = HitClose; }, 2},
        {"next banner", [] {
             StateLockHold hold;
             launcher.bannerIndex = 1;
         }, 1},
        {"banner hovered", [] { launcher.hoverIndex = HitBanner; }, 2},
        {"run failed", [] {
             setStatus(1, L"%ls", L"Cannot reach the update server.");
             storePhase(Failed);
             launcher.hoverIndex = -1;
         }, 6},  // the banner's hover, progress rows and status, Start Game, Retry, Repair
        {"Retry hovered, Start Game held", [] {
             launcher.hoverIndex = HitRetry;
             launcher.pressedIndex = HitStart;
         }, 2},
        {"Repair held", [] {
             launcher.hoverIndex = HitRepair;
             launcher.pressedIndex = HitRepair;
         }, 3},  // Retry and Start Game let go, Repair
        {"new news", [] {
             StateLockHold hold;
             free(launcher.newsText);
             launcher.newsText = _wcsdup(L"Servers are back.");
             launcher.newsGeneration++;
         }, 1},
        {"version name", [] {
             StateLockHold hold;
             copyWide(launcher.versionName, 120, L"1.1.0 Ash");
         }, 2},
        {"a link's label", [] {
             StateLockHold hold;
             copyWide(launcher.linkLabels[5], 16, L"youtube");
         }, 1},
        {"ready", [] {
             storePhase(Ready);
             StateLockHold hold;
             launcher.currentFile[0] = 0;
         }, 2},
        {"background arrives", [arriving] {
             arriving->AddRef();
             StateLockHold hold;
             launcher.backgroundPicture = arriving;
         }, -1},
        {"new title", [] {
             StateLockHold hold;
             copyWide(launcher.gameTitle, 200, L"Orlen Quillon: Ember");
         }, -1},
        {"texts in Vietnamese", [] {
             applyStringsText("button.start=Ch\xC6\xA1i ngay\nprogress.total=T\xE1\xBB\x95ng:\n"
                              "button.repair=S\xE1\xBB\xAD\x61 l\xE1\xBB\x97i\n");
         }, -1},
        {"banners gone", [] {
             StateLockHold hold;
             launcher.bannerCount = 0;
         }, -1},
    };
    for (const Size& size : Sizes) {
        SCOPED_TRACE(testing::Message() << size.W << "x" << size.H);
        fillRecord(size.scale, size.W, size.H, false);
        CachedCanvas cached(size.W, size.H);
        cached.paintWhole();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            EXPECT_EQ(step.rects, cached.paintChanges());
            Canvas straight(size.W, size.H);
            paintScene(straight.dc, size.W, size.H);
            EXPECT_TRUE(sameFrame(straight, cached.canvas));
        }
    }
    arriving->Release();
}

TEST(CachedFrame, ChangedRectanglesAreTheChangedControls) {
    fillRecord(1.0, 1000, 620, false);
    FrameSnapshot before;
    takeFrameSnapshot(&before);
    {
        StateLockHold hold;
        launcher.totalBytesDone++;
    }
    launcher.hoverIndex = HitLink1;
    FrameSnapshot now;
    takeFrameSnapshot(&now);
    RECT rects[MaxChangedRects];
    int count = changedRects(makeScene(before, 1000, 620, nullptr),
                             makeScene(now, 1000, 620, nullptr), rects);
    ASSERT_EQ(2, count);
    // The progress panel's rows above the status (which leaves Repair
    // alone), then link 1 with its caption box (836, 78, 924, 106) and the
    // pixel the disc takes beyond its region.
    const RECT panel = {24, 462, 700, 558};
    const RECT link = {836, 69, 978, 116};
    EXPECT_TRUE(EqualRect(&panel, &rects[0]));
    EXPECT_TRUE(EqualRect(&link, &rects[1]));
}

TEST(FrameSnapshot, CopiesTheNewsOnlyWhenItChangedAndHoldsItsPictures) {
    ComApartment com;
    fillRecord(1.0, 1000, 620, true);
    FrameSnapshot snapshot;
    takeFrameSnapshot(&snapshot);
    EXPECT_EQ(0u, snapshot.newsText.find(L"Patch 1.0.9"));
    {
        // Edited in place without a new generation: the snapshot keeps its
        // copy, so it did not copy again.
        StateLockHold hold;
        launcher.newsText[0] = L'X';
    }
    takeFrameSnapshot(&snapshot);
    EXPECT_EQ(L'P', snapshot.newsText[0]);
    {
        StateLockHold hold;
        launcher.newsGeneration++;
    }
    takeFrameSnapshot(&snapshot);
    EXPECT_EQ(L'X', snapshot.newsText[0]);

    // The record lets its background go; the snapshot's reference keeps it.
    IPicture* background;
    {
        StateLockHold hold;
        background = launcher.backgroundPicture;
        launcher.backgroundPicture = nullptr;
    }
    EXPECT_EQ(1u, background->Release());
    EXPECT_EQ(background, snapshot.background.get());
    background->AddRef();
    takeFrameSnapshot(&snapshot);
    EXPECT_EQ(nullptr, snapshot.background.get());
    EXPECT_EQ(0u, background->Release());
}

namespace {

// Status and counter changes as fast as a worker can make them, ending in
// a failed run.
unsigned __stdcall busyWorker(void*) {
    for (int i = 1; i <= 20000; i++) {
        {
            StateLockHold hold;
            launcher.totalBytesDone += 4096;
            launcher.fileBytesDone = (uint64_t)i;
        }
        setStatus(0, L"Checking game files %d / %d", i, 20000);
    }
    storePhase(Failed);
    setStatus(1, L"%ls", L"Cannot reach the update server.");
    return 0;
}

// Everything queued for this thread, dispatched; WM_STATE_CHANGED counted.
int pump() {
    int taken = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken += msg.message == WM_STATE_CHANGED;
        DispatchMessageW(&msg);
    }
    return taken;
}

// Pumps until the window has taken the last post, which may wait for the
// state frame timer.
int pumpUntilTaken() {
    int taken = pump();
    for (int i = 0; i < 100 && InterlockedCompareExchange(&launcher.statePostPending, 0, 0); i++) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        taken += pump();
    }
    return taken;
}

void grab(HWND window, const Canvas& canvas) {
    HDC dc = GetDC(window);
    BitBlt(canvas.dc, 0, 0, canvas.width, canvas.height, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
}

// The standard window running the launcher's procedure, shown, painted and
// posted to by the status channel.
struct ShownWindow {
    ShownWindow() : window(40, 30, 1000, 620) {
        launcher.mainWindow = window.handle;
        ShowWindow(window.handle, SW_SHOWNOACTIVATE);
        UpdateWindow(window.handle);
    }
    // Whether the window, once painted, shows what a straight paint of the
    // record shows.
    ::testing::AssertionResult showsTheRecord() {
        UpdateWindow(window.handle);
        Canvas shown(1000, 620);
        grab(window.handle, shown);
        Canvas straight(1000, 620);
        paintScene(straight.dc, 1000, 620);
        return sameFrame(straight, shown);
    }
    TestWindow window;
};

}  // namespace

// The real window under a worker that changes the state 40,000 times: far
// fewer wake-ups than changes, and in the end the window shows exactly the
// last state.
TEST(WindowFrame, ShowsTheLastStateAfterManyChangesWithFewWakeUps) {
    ComApartment com;
    fillRecord(1.0, 1000, 620, false);
    ShownWindow window;
    ASSERT_NE(nullptr, window.window.handle);

    HANDLE worker = (HANDLE)_beginthreadex(nullptr, 0, busyWorker, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, worker);
    int wakeUps = 0;
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 10000, QS_ALLINPUT) != WAIT_OBJECT_0) {
        wakeUps += pump();
    }
    CloseHandle(worker);
    wakeUps += pumpUntilTaken();
    EXPECT_GE(wakeUps, 1);
    EXPECT_LT(wakeUps, 20000);
    EXPECT_TRUE(window.showsTheRecord());
}

TEST(WindowFrame, StateFramesComeAtMostEvery16Milliseconds) {
    struct Case {
        DWORD now, last, delay;
    } cases[] = {{1000, 1000, 16}, {1005, 1000, 11}, {1015, 1000, 1}, {1016, 1000, 0},
                 {5000, 1000, 0},  {3, 0xFFFFFFF8u, 5}, {8, 0xFFFFFFF8u, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.delay, stateFrameDelay(c.now, c.last)) << c.now << " after " << c.last;
    }

    // Through the window: a post right after a state frame stays pending,
    // nobody posts meanwhile, and the timer brings the change in.
    fillRecord(1.0, 1000, 620, false);
    ShownWindow window;
    ASSERT_NE(nullptr, window.window.handle);
    // Only the posts, not the paints between them.
    auto takePosts = [&] {
        int taken = 0;
        MSG msg;
        while (PeekMessageW(&msg, window.window.handle, WM_STATE_CHANGED, WM_STATE_CHANGED,
                            PM_REMOVE)) {
            taken++;
            DispatchMessageW(&msg);
        }
        return taken;
    };
    DWORD start = GetTickCount();
    setStatus(0, L"%ls", L"first");
    EXPECT_EQ(1, takePosts());
    setStatus(0, L"%ls", L"second");
    EXPECT_EQ(1, takePosts());
    setStatus(1, L"%ls", L"Cannot reach the update server.");
    int third = takePosts();
    // A machine too busy to get here within the interval proves nothing.
    if (GetTickCount() - start < StateFrameMs) {
        EXPECT_EQ(1, InterlockedCompareExchange(&launcher.statePostPending, 0, 0));
        EXPECT_EQ(0, third) << "posted while one was pending";
    }
    pumpUntilTaken();
    EXPECT_EQ(0, InterlockedCompareExchange(&launcher.statePostPending, 0, 0));
    EXPECT_TRUE(window.showsTheRecord());
}

TEST(WindowFrame, ADestroyedWindowLeavesNoGdiObject) {
    ComApartment com;
    fillRecord(1.0, 1000, 620, true);
    {
        // Showing a window sets up lasting objects of the system's; this
        // one is gone before it paints.
        TestWindow shown(40, 30, 1000, 620);
        ShowWindow(shown.handle, SW_SHOWNOACTIVATE);
        // Pictures and fonts set up lasting objects on first use too.
        CachedCanvas warm(1000, 620);
        warm.paintWhole();
    }
    int before = gdiHeadroom();
    {
        TestWindow window(40, 30, 1000, 620);
        ASSERT_NE(nullptr, window.handle);
        ShowWindow(window.handle, SW_SHOWNOACTIVATE);
        window.repaint();
        launcher.hoverIndex = HitLink1;
        SendMessageW(window.handle, WM_TIMER, 1, 0);
        UpdateWindow(window.handle);
    }
    EXPECT_EQ(before, gdiHeadroom());
}
