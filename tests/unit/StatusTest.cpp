#include <gtest/gtest.h>

#include <string>

#include "app/LauncherState.h"
#include "net/CancelToken.h"
#include "TestSupport.h"

// A message-only window standing in for the launcher's, to count posts.
struct PostCounter {
    PostCounter() {
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        launcher.mainWindow = window;
    }
    ~PostCounter() { DestroyWindow(window); }
    // Takes the queued posts as the launcher's window does.
    int count() {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, window, WM_STATE_CHANGED, WM_STATE_CHANGED, PM_REMOVE)) {
            n++;
        }
        takeStateChanged();
        return n;
    }
    HWND window;
};

TEST(SetStatus, CutsAt599CharactersAndTakesTheFlag) {
    resetForTest();
    PostCounter posts;
    std::wstring long700(700, L'x');
    setStatus(1, L"%ls", long700.c_str());
    EXPECT_EQ(599u, wcslen(launcher.statusText));
    EXPECT_EQ(1, launcher.statusIsError);
    EXPECT_EQ(1, posts.count());

    // Two in quick succession: the second text and flag, one wake-up.
    setStatus(0, L"Checking game files %d / %d", 3, 10);
    setStatus(1, L"Downloading %d / %d: %ls", 1, 2, L"data\\a.pak");
    EXPECT_STREQ(L"Downloading 1 / 2: data\\a.pak", launcher.statusText);
    EXPECT_EQ(1, launcher.statusIsError);
    EXPECT_EQ(1, posts.count());
}

TEST(StatusChannel, OneWakeUpPendingUntilTheWindowTakesIt) {
    resetForTest();
    PostCounter posts;
    for (int i = 0; i < 100; i++) {
        setStatus(0, L"Checking game files %d / %d", i + 1, 100);
        postStateChanged();
    }
    EXPECT_EQ(1, posts.count());
    // Taken: the next change wakes the window again, once.
    postStateChanged();
    setStatus(0, L"%ls", L"Update finished");
    EXPECT_EQ(1, posts.count());
    EXPECT_EQ(0, posts.count());

    // A post that cannot be delivered does not hold back the later ones.
    launcher.mainWindow = (HWND)(ULONG_PTR)0x7FFF0;  // no such window
    postStateChanged();
    launcher.mainWindow = posts.window;
    postStateChanged();
    EXPECT_EQ(1, posts.count());
}

TEST(LauncherState, StartsWithTheInitialValues) {
    resetForTest();
    EXPECT_STREQ(L"Starting...", launcher.statusText);
    EXPECT_STREQ(L"Orlen", launcher.gameTitle);
    EXPECT_STREQ(L"duskgame.exe", launcher.gameExe);
    EXPECT_EQ(Working, loadPhase());
    EXPECT_EQ(-1, launcher.hoverIndex);
    EXPECT_EQ(-1, launcher.pressedIndex);
}

TEST(CancelToken, StartsClearAndStaysCancelled) {
    CancelToken cancel;
    EXPECT_FALSE(runCancelled(&cancel));
    cancelRun(&cancel);
    EXPECT_TRUE(runCancelled(&cancel));
    cancelRun(&cancel);  // stays set
    EXPECT_TRUE(runCancelled(&cancel));
    EXPECT_FALSE(runCancelled(nullptr));
}
