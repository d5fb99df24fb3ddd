#include <gtest/gtest.h>

#include <objbase.h>
#include <process.h>

#include <string>

#include "GameServer.h"
#include "LaunchRecord.h"
#include "MessageWindow.h"
#include "TestHttpServer.h"
#include "TestJpeg.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "net/TextHelpers.h"
#include "ui/Actions.h"
#include "ui/GameStart.h"

TEST(Actions, GameCommandLineQuotesThePathAndKeepsOneBlank) {
    struct Case {
        const wchar_t* args;
        const wchar_t* commandLine;
    } cases[] = {
        {L"-windowed -lang en", L"\"C:\\Games\\Dusk\\dusk game.exe\" -windowed -lang en"},
        {L"", L"\"C:\\Games\\Dusk\\dusk game.exe\" "},
        {L"\"quoted arg\"", L"\"C:\\Games\\Dusk\\dusk game.exe\" \"quoted arg\""},
    };
    for (const Case& c : cases) {
        GameLaunch launch = gameLaunch(L"C:\\Games\\Dusk", L"dusk game.exe", c.args);
        EXPECT_EQ(L"C:\\Games\\Dusk\\dusk game.exe", launch.path);
        EXPECT_EQ(c.commandLine, launch.commandLine);
        EXPECT_EQ(L"C:\\Games\\Dusk", launch.folder);
    }
    // Nothing is cut: a deep folder and long arguments arrive whole.
    std::wstring longArgs(2000, L'a');
    std::wstring deep = L"C:\\" + std::wstring(600, L'd');
    GameLaunch launch = gameLaunch(deep.c_str(), L"g.exe", longArgs.c_str());
    EXPECT_EQ(L"\"" + deep + L"\\g.exe\" " + longArgs, launch.commandLine);
}

TEST(Actions, OnlyHttpAndHttpsAsWritten) {
    struct Case {
        const wchar_t* url;
        bool opens;
    } cases[] = {
        {L"https://example.com/", true},  {L"http://example.com/", true},
        {L"https://", true},              {L"HTTPS://example.com/", false},
        {L"Http://example.com/", false},  {L"ftp://example.com/", false},
        {L"file:///C:/x", false},         {L"", false},
        {L" https://example.com/", false}, {L"https:/example.com", false},
        {L"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.opens, isWebLink(c.url)) << narrow(c.url);
    }
}

// The mark set by Retry and cleared by the run's first phase store, as a
// run that has not reached its first step yet would leave it.
TEST(Actions, RetryMarkAllowsOneRunUntilThePhaseIsStored) {
    resetForTest();
    EXPECT_FALSE(markRetryRun());  // Working: no Retry
    storePhase(Ready);
    EXPECT_FALSE(markRetryRun());
    storePhase(Failed);
    EXPECT_TRUE(markRetryRun());
    // The thread exists but has not stored Working yet: the phase still
    // reads Failed, and a second Retry starts nothing.
    EXPECT_EQ(Failed, loadPhase());
    EXPECT_FALSE(markRetryRun());
    EXPECT_FALSE(markRetryRun());
    // The run's first step, then its failure: Retry is possible again.
    storePhase(Working);
    EXPECT_FALSE(markRetryRun());
    storePhase(Failed);
    EXPECT_TRUE(markRetryRun());
    // A thread that could not be created gives the mark back.
    unmarkRetryRun();
    EXPECT_TRUE(markRetryRun());
}

namespace {

bool waitFor(DWORD timeoutMs, bool (*done)()) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        Sleep(20);
    }
    return true;
}

size_t countTarget(TestHttpServer& server, const std::string& target) {
    size_t count = 0;
    for (const TestHttpRequest& request : server.requests()) {
        count += request.target == target;
    }
    return count;
}

}  // namespace

TEST(Actions, RetryReleasedTwiceStartsOneRun) {
    resetForTest();
    createFonts();
    TestHttpServer server;
    // The run fails again on the missing manifest after its config fetch.
    copyWide(launcher.baseUrl, 1024, server.baseUrl().c_str());
    storePhase(Failed);
    TestWindow window(60, 40, 1000, 620);
    launcher.mainWindow = window.handle;
    SendMessageW(window.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 620));
    LPARAM retry = MAKELPARAM(852, 588);
    for (int i = 0; i < 2; i++) {
        SendMessageW(window.handle, WM_LBUTTONDOWN, MK_LBUTTON, retry);
        SendMessageW(window.handle, WM_LBUTTONUP, 0, retry);
    }
    ASSERT_TRUE(waitFor(10000, [] { return loadPhase() == Failed && launcher.runStarting == 0; }));
    ASSERT_TRUE(server.waitIdle());
    Sleep(300);  // a second run, had one started, would have asked by now
    EXPECT_EQ(1u, countTarget(server, "/launcher/config.txt"));
    EXPECT_EQ(1u, countTarget(server, "/manifest.txt"));

    // Failed again: Retry works again.
    SendMessageW(window.handle, WM_LBUTTONDOWN, MK_LBUTTON, retry);
    SendMessageW(window.handle, WM_LBUTTONUP, 0, retry);
    ASSERT_TRUE(waitFor(10000, [] { return loadPhase() == Failed && launcher.runStarting == 0; }));
    ASSERT_TRUE(server.waitIdle());
    EXPECT_EQ(2u, countTarget(server, "/manifest.txt"));
    // Let the artwork loaders finish before the record goes away.
    Sleep(300);
    server.waitIdle();
}

namespace {

struct BoxSeen {
    HWND owner;
    std::wstring caption;
    std::wstring text;
    bool found;
};

// Waits for the message box, reads it and presses its OK button.
unsigned __stdcall dismissMessageBox(void* argument) {
    BoxSeen* seen = (BoxSeen*)argument;
    for (int i = 0; i < 400 && !seen->found; i++) {
        HWND box = FindWindowW(L"#32770", L"Tarn Launcher");
        if (!box) {
            Sleep(25);
            continue;
        }
        wchar_t text[1024] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        seen->owner = GetWindow(box, GW_OWNER);
        seen->caption = L"Tarn Launcher";
        seen->text = text;
        seen->found = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

}  // namespace

TEST(Actions, StartGameReportsAMissingExecutableAndStays) {
    resetForTest();
    TempFolder game;
    copyWide(launcher.gameDir, 260, game.path.c_str());
    copyWide(launcher.gameExe, 260, L"missing.exe");
    storePhase(Ready);
    TestWindow window(60, 40, 1000, 620);
    launcher.mainWindow = window.handle;

    BoxSeen seen = {nullptr, L"", L"", false};
    HANDLE watcher = (HANDLE)_beginthreadex(nullptr, 0, dismissMessageBox, &seen, 0, nullptr);
    ASSERT_NE(nullptr, watcher);
    startGame();  // returns once the box is dismissed
    WaitForSingleObject(watcher, 15000);
    CloseHandle(watcher);

    ASSERT_TRUE(seen.found);
    EXPECT_EQ(window.handle, seen.owner);
    EXPECT_EQ(L"Cannot start " + game.path +
                  L"\\missing.exe\n(error 2). Is the launcher in the game folder?",
              seen.text);
    // The launcher stays: no close request, no change of phase.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window.handle, WM_CLOSE, WM_CLOSE, PM_REMOVE) &&
                 msg.message == WM_CLOSE);
    EXPECT_TRUE(IsWindow(window.handle));
    EXPECT_EQ(Ready, loadPhase());
}

namespace {

// Waits for the artwork loader's WM_SIZE, posted once its banner set is in.
bool waitForBannerInstall(MessageWindow& window) {
    for (int i = 0; i < 1000; i++) {
        if (window.take(WM_SIZE) > 0) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

}  // namespace

// The configured links stay by banner number. With banners 2 and 4 shown,
// a Retry whose configuration fetch fails still opens banner 2's page for
// banner 2 and banner 4's for banner 4.
TEST(Actions, BannerOpensItsOwnLinkAfterARetryWithoutConfiguration) {
    CoInitialize(nullptr);
    TempFolder browser;
    WebLinkHandler handler(browser.path);
    ASSERT_TRUE(handler.installed);
    GameServer g;
    MessageWindow window;
    launcher.mainWindow = window.handle;
    g.server.setResource("/launcher/config.txt",
                         "bannerlink2=https://example.com/two\nbannerlink4=https://example.com/four\n");
    g.server.setResource("/launcher/banner2.jpg", makeJpeg(20, 8, [](int, int) { return 0xC00000; }));
    g.server.setResource("/launcher/banner4.jpg", makeJpeg(40, 8, [](int, int) { return 0x00C000; }));
    g.publish({{"a.dat", "a"}}, 1);
    g.run();
    ASSERT_TRUE(waitForBannerInstall(window));

    TestHttpResponse failing;
    failing.status = 500;
    g.server.setResource("/launcher/config.txt", failing);
    g.run();
    ASSERT_TRUE(waitForBannerInstall(window));

    {
        StateLockHold hold;
        ASSERT_EQ(2, launcher.bannerCount);
        EXPECT_STREQ(L"https://example.com/two", launcher.bannerLinks[1]);
        EXPECT_STREQ(L"https://example.com/four", launcher.bannerLinks[3]);
    }
    for (int shown = 0; shown < 2; shown++) {
        {
            StateLockHold hold;
            launcher.bannerIndex = shown;
        }
        openRegionLink(HitBanner);
        ASSERT_TRUE(waitForLaunchRecords(browser.path, (size_t)shown + 1));
    }
    std::vector<LaunchRecord> pages = readLaunchRecords(browser.path);
    ASSERT_EQ(2u, pages.size());
    EXPECT_NE(std::string::npos, pages[0].command.find("https://example.com/two")) << pages[0].command;
    EXPECT_NE(std::string::npos, pages[1].command.find("https://example.com/four")) << pages[1].command;
    launcher.mainWindow = nullptr;
    CoUninitialize();
}
