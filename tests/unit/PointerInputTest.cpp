/*
 * Plays sequences of mouse and timer messages into a real launcher window and checks what each
 * leaves behind: hover, press, capture, cursor, banner and action. The cases run one after another
 * over the same global launcher state, so each is configured afresh before its window is made.
 * Closing and minimising are checked at once, on the window itself. Started games and opened pages
 * are separate processes, so the table only adds up what it expects and compares it at the end
 * with the launch records left in two temporary folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LaunchRecord.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "net/TextHelpers.h"
#include "ui/Actions.h"
#include "ui/PointerInput.h"

namespace {

// Client points of the standard window at scale 1.
const POINT AtClose = {969, 23};
const POINT AtMinimize = {929, 23};
const POINT AtStart = {852, 527};
const POINT AtRetry = {852, 588};
const POINT AtBanner = {300, 200};
const POINT AtLink1 = {954, 92};
const POINT AtLink2 = {954, 148};
const POINT AtLink3 = {954, 204};
const POINT AtLink4 = {954, 260};
// Hits no region: moving here takes the hover back to -1.
const POINT AtNothing = {300, 455};
const POINT AtTitle = {100, 23};

enum StepKind { Move, Leave, Down, Up, Timer };

struct Step {
    StepKind kind;
    // Not used by Leave and Timer.
    POINT at;
};

// StartsGame and Closes both end in one WM_CLOSE, and StartsGame leaves a launch record as well.
// Minimises shows as an iconic window, OpensUrl as a record in the browser folder.
enum Action { NoAction, StartsGame, Closes, Minimises, OpensUrl };

// Cases may leave out the last members: url is then null and bannerIndexAfter 0, which suits a
// case that starts on banner 0 and does not rotate. For hoverIndex and pressedIndex, -1 means no
// region.
struct Case {
    const char* name;
    LONG phase;
    int bannerIndex;
    int bannerCount;
    std::vector<Step> steps;
    int hoverIndex;
    int pressedIndex;
    bool hand;  // the cursor WM_SETCURSOR leaves over the client area
    Action action;
    const wchar_t* url;  // for OpensUrl: the URL that reaches the browser
    int bannerIndexAfter;
};

Step move(POINT p) { return {Move, p}; }
Step down(POINT p) { return {Down, p}; }
Step up(POINT p) { return {Up, p}; }
Step leave() { return {Leave, {0, 0}}; }
Step timer() { return {Timer, {0, 0}}; }

void send(HWND window, const Step& step) {
    // Client coordinates, x in the low word and y in the high word, as mouse messages carry them.
    LPARAM at = MAKELPARAM(step.at.x, step.at.y);
    // SendMessageW returns only after the window procedure has run, so each step has taken full
    // effect before the next. Hover follows Move and Leave: a press without a move before it
    // leaves hoverIndex at -1.
    switch (step.kind) {
    case Move:
        SendMessageW(window, WM_MOUSEMOVE, 0, at);
        break;
    case Leave:
        SendMessageW(window, WM_MOUSELEAVE, 0, 0);
        break;
    case Down:
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        break;
    case Up:
        SendMessageW(window, WM_LBUTTONUP, 0, at);
        break;
    case Timer:
        // Timer 1 is the one that turns the banners.
        SendMessageW(window, WM_TIMER, 1, 0);
        break;
    }
}

// Empties the thread's queue and counts the close requests for the window
// among what it held (the quit message of an earlier window included).
int takeCloseRequests(HWND window) {
    int count = 0;
    MSG msg;
    // A null window takes the messages of every window on this thread and those of the thread
    // itself. They are removed but not dispatched, so a counted WM_CLOSE never reaches the window,
    // which is still there for the IsIconic check.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        count += msg.message == WM_CLOSE && msg.hwnd == window;
    }
    return count;
}

// Links 1 to 4 (https, http, an upper-case scheme, ftp) and three banners,
// the second without a link; the game is the recorder in game.
void configure(const Case& c, const std::wstring& game) {
    // First, since it would wipe whatever is set below.
    resetForTest();
    createFonts();
    storePhase((UpdatePhase)c.phase);
    copyWide(launcher.gameDir, 260, game.c_str());
    copyWide(launcher.gameExe, 260, L"game.exe");
    // Checked again at the end of the test, where the recorded command line must carry these
    // arguments unchanged.
    copyWide(launcher.gameArgs, 512, L"-windowed -lang en");
    const wchar_t* urls[] = {L"https://example.com/one", L"http://example.com/two",
                             L"HTTPS://EXAMPLE.COM/THREE", L"ftp://example.com/four"};
    for (int i = 0; i < 4; i++) {
        copyWide(launcher.linkUrls[i], 600, urls[i]);
    }
    copyWide(launcher.linkLabels[0], 16, L"facebook");
    launcher.bannerCount = c.bannerCount;
    launcher.bannerIndex = c.bannerIndex;
    copyWide(launcher.shownBannerLinks[0], 600, L"https://example.com/banner-one");
    copyWide(launcher.shownBannerLinks[2], 600, L"https://example.com/banner-three");
}

}  // namespace

TEST(PointerInput, MessageSequencesGiveHoverPressCursorAndAction) {
    TempFolder browser;
    // Pages opened by the cases leave their records in this folder. Without the handler nothing
    // could be counted, so the test stops if it is not installed.
    WebLinkHandler handler(browser.path);
    ASSERT_TRUE(handler.installed);
    TempFolder game;
    // A recorder under the game's name lets a real start be observed: it notes its command line
    // and folder.
    ASSERT_TRUE(copyLaunchRecorder(game.file(L"game.exe")));

    // A click counts only if press and release fall on the same region; link 2 to link 3 does
    // nothing. The banner is one region whatever it shows: pressed on banner 0 and turned twice by
    // the timer, it opens the link of banner 2. Rotation wraps at bannerCount, so from 1 of 3 two
    // ticks give 2, then 0. It stands still while a linked banner is hovered.
    const Case cases[] = {
        {"hover on Start Game", Ready, 0, 3, {move(AtStart)}, HitStart, -1, true, NoAction},
        {"hover, then leave", Ready, 0, 3, {move(AtStart), leave()}, -1, -1, false, NoAction},
        {"hover moves to empty space", Ready, 0, 3, {move(AtLink1), move(AtNothing)}, -1, -1,
         false, NoAction},
        {"header band outside the buttons", Ready, 0, 3, {move(AtTitle)}, -1, -1, false,
         NoAction},
        {"press is recorded and held", Ready, 0, 3, {move(AtStart), down(AtStart)}, HitStart,
         HitStart, true, NoAction},
        {"press held while the pointer leaves", Ready, 0, 3,
         {move(AtStart), down(AtStart), move(AtNothing)}, -1, HitStart, false, NoAction},
        {"Start Game in Ready", Ready, 0, 3, {move(AtStart), down(AtStart), up(AtStart)},
         HitStart, -1, true, StartsGame},
        {"Start Game in Failed", Failed, 0, 3, {down(AtStart), up(AtStart)}, -1, -1, false,
         StartsGame},
        {"Start Game in Working: hand, press, no start", Working, 0, 3,
         {move(AtStart), down(AtStart), up(AtStart)}, HitStart, -1, true, NoAction},
        {"Start Game in Restarting", Restarting, 0, 3, {down(AtStart), up(AtStart)}, -1, -1,
         false, NoAction},
        {"press on Start Game, release elsewhere", Ready, 0, 3,
         {down(AtStart), move(AtNothing), up(AtNothing)}, -1, -1, false, NoAction},
        {"press on Start Game, release on a link", Ready, 0, 3, {down(AtStart), up(AtLink1)}, -1,
         -1, false, NoAction},
        {"press on empty space, release on a link", Ready, 0, 3, {down(AtNothing), up(AtLink1)},
         -1, -1, false, NoAction},
        {"press on link 2, release on link 3", Ready, 0, 3, {down(AtLink2), up(AtLink3)}, -1, -1,
         false, NoAction},
        {"Retry area outside Failed is no region", Ready, 0, 3,
         {move(AtRetry), down(AtRetry), up(AtRetry)}, -1, -1, false, NoAction},
        {"Retry hover in Failed", Failed, 0, 3, {move(AtRetry)}, HitRetry, -1, true, NoAction},
        {"https link", Ready, 0, 3, {down(AtLink1), up(AtLink1)}, -1, -1, false, OpensUrl,
         L"https://example.com/one"},
        {"http link", Working, 0, 3, {down(AtLink2), up(AtLink2)}, -1, -1, false, OpensUrl,
         L"http://example.com/two"},
        {"upper-case scheme is not opened", Ready, 0, 3, {down(AtLink3), up(AtLink3)}, -1, -1,
         false, NoAction},
        {"ftp is not opened", Ready, 0, 3, {down(AtLink4), up(AtLink4)}, -1, -1, false,
         NoAction},
        {"linked banner: hover, opens its link", Ready, 0, 3,
         {move(AtBanner), down(AtBanner), up(AtBanner)}, HitBanner, -1, true, OpensUrl,
         L"https://example.com/banner-one", 0},
        {"the banner shown at release is the one opened", Ready, 0, 3,
         {down(AtBanner), timer(), timer(), up(AtBanner)}, -1, -1, false, OpensUrl,
         L"https://example.com/banner-three", 2},
        {"banner without link: no hover, click does nothing", Ready, 1, 3,
         {move(AtBanner), down(AtBanner), up(AtBanner)}, -1, -1, false, NoAction, nullptr, 1},
        {"hovered linked banner does not rotate", Ready, 0, 3, {move(AtBanner), timer()},
         HitBanner, -1, true, NoAction, nullptr, 0},
        {"banner without link keeps rotating under the pointer", Ready, 1, 3,
         {move(AtBanner), timer()}, -1, -1, false, NoAction, nullptr, 2},
        {"rotation wraps", Ready, 1, 3, {timer(), timer()}, -1, -1, false, NoAction, nullptr, 0},
        {"one banner never rotates", Ready, 0, 1, {timer(), timer()}, -1, -1, false, NoAction,
         nullptr, 0},
        {"close button", Working, 0, 3, {move(AtClose), down(AtClose), up(AtClose)}, HitClose, -1,
         true, Closes},
        {"minimise button", Working, 0, 3, {down(AtMinimize), up(AtMinimize)}, -1, -1, false,
         Minimises},
    };

    // What the whole table should have started: 2 games and 4 pages with the cases above.
    size_t gameStarts = 0;
    std::vector<std::string> opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c, game.path);
        TestWindow window(60, 40, 1000, 620);
        ASSERT_NE(nullptr, window.handle);
        launcher.mainWindow = window.handle;
        // Sent before the first step and with mainWindow already set, so the steps meet the 1000
        // by 620 client area their points are measured for.
        SendMessageW(window.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 620));
        for (const Step& step : c.steps) {
            send(window.handle, step);
        }
        EXPECT_EQ(c.hoverIndex, launcher.hoverIndex);
        EXPECT_EQ(c.pressedIndex, launcher.pressedIndex);
        // The capture lasts from the press to the release.
        bool held = !c.steps.empty() && c.steps.back().kind != Up &&
                    c.pressedIndex != -1;
        // A press dragged off its region keeps the capture: hover is -1 there, yet pressedIndex
        // still names the start button.
        EXPECT_EQ(held, GetCapture() == window.handle);
        LRESULT setCursor = SendMessageW(window.handle, WM_SETCURSOR, (WPARAM)window.handle,
                                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // TRUE goes with a hand the window has set itself, FALSE with the arrow. System cursors
        // loaded with a null instance are shared, so their handles can be compared directly.
        EXPECT_EQ(c.hand ? TRUE : FALSE, setCursor);
        EXPECT_EQ(LoadCursorW(nullptr, c.hand ? IDC_HAND : IDC_ARROW), GetCursor());
        EXPECT_EQ(c.bannerIndexAfter, launcher.bannerIndex);

        int closes = takeCloseRequests(window.handle);
        // Starting the game also asks the launcher to close, hence one request for either action
        // and none for the others.
        EXPECT_EQ(c.action == StartsGame || c.action == Closes ? 1 : 0, closes);
        EXPECT_EQ(c.action == Minimises, IsIconic(window.handle) != 0);
        if (c.action == StartsGame) {
            gameStarts++;
        }
        if (c.action == OpensUrl) {
            opened.push_back(narrow(c.url));
        }
        // A case that ends with the button held would otherwise still have the capture when the
        // next one begins.
        ReleaseCapture();
    }

    // Waits for the expected number of records, as the processes finish in their own time.
    ASSERT_TRUE(waitForLaunchRecords(game.path, gameStarts));
    ASSERT_TRUE(waitForLaunchRecords(browser.path, opened.size()));
    // Anything started by a case that should have started nothing has had
    // the time of every later case to show up.
    Sleep(500);
    std::vector<LaunchRecord> games = readLaunchRecords(game.path);
    // The exact count catches a start too many, which the wait above would let pass.
    EXPECT_EQ(gameStarts, games.size());
    for (const LaunchRecord& started : games) {
        // The program path is quoted, the arguments follow as configured, and the working
        // directory is the game folder.
        EXPECT_EQ("\"" + narrow(game.path) + "\\game.exe\" -windowed -lang en", started.command);
        EXPECT_EQ(narrow(game.path), started.directory);
    }
    // Each page opens in a process of its own; they may finish in any order.
    std::vector<std::string> seen;
    for (const LaunchRecord& page : readLaunchRecords(browser.path)) {
        // The URL is the last argument, in quotes. The search finds the space and quote before it;
        // + 2 skips both, and - 3 drops them and the closing quote from the length. For x "u",
        // size 5 and open 1, that is one character from position 3: u.
        size_t open = page.command.rfind(" \"");
        ASSERT_NE(std::string::npos, open) << page.command;
        seen.push_back(page.command.substr(open + 2, page.command.size() - open - 3));
    }
    std::sort(seen.begin(), seen.end());
    std::sort(opened.begin(), opened.end());
    // Comparing the sorted lists whole catches a missing, an extra and a repeated page alike.
    EXPECT_EQ(opened, seen);
}
