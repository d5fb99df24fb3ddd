/*
 * Tests the decisions that a start of the launcher rests on: how large to draw, where it was
 * started from, which base URL to use and whether its game folder is free. Scale, path and URL
 * cases are mainly tables of input and expected output, run straight against the helpers, which
 * fill buffers owned by the test. The tests that set or read the shared launcher state call
 * resetForTest first, so that no value carries over from an earlier test. Cases that need real
 * files work in a TempFolder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "TestSupport.h"

// Two steps are needed: an operand of ## is not macro-expanded, so WIDEN first expands a setting
// such as VELMORA_DEFAULT_URL_TEXT to its literal and WIDEN2 then puts the L on that.
#define WIDEN2(x) L##x
#define WIDEN(x) WIDEN2(x)

// The lengths are in pixels after scaling: width, height and corner come from 1000, 620 and 16
// units, and x is the window's left edge.
struct ScaleCase {
    int dpi;
    RECT work;
    double scale;
    int width, height, corner, x;
};

TEST(UiScale, DpiAndWorkAreaGiveScaleSizeAndPlace) {
    // The smaller of dpi / 96 and 94% of the work area wins, but never less than 0.75. Third row:
    // 144 dpi asks for 1.5, the height allows 728 * 0.94 / 620 = 1.1037, so 1000 units become 1104
    // and x is (1366 - 1104) / 2 = 131. In the fourth row the width is the tighter limit: 800 *
    // 0.94 / 1000 = 0.752.
    const ScaleCase cases[] = {
        {96, {0, 0, 1920, 1040}, 1.0, 1000, 620, 16, 460},
        {120, {0, 0, 1920, 1040}, 1.25, 1250, 775, 20, 335},
        {144, {0, 0, 1366, 728}, 728 * 0.94 / 620, 1104, 684, 18, 131},
        {96, {0, 0, 800, 560}, 0.752, 752, 466, 12, 24},
        // The floor wins: larger than the work area and partly off-screen.
        {96, {0, 0, 640, 440}, 0.75, 750, 465, 12, -55},
        {96, {100, 0, 740, 440}, 0.75, 750, 465, 12, 45},
    };
    for (const ScaleCase& c : cases) {
        double scale = computeUiScale(c.dpi, c.work);
        EXPECT_NEAR(c.scale, scale, 1e-12) << c.dpi << " dpi, " << c.work.right;
        int W = scaleLength(scale, 1000);
        int H = scaleLength(scale, 620);
        EXPECT_EQ(c.width, W);
        EXPECT_EQ(c.height, H);
        EXPECT_EQ(c.corner, scaleLength(scale, 16));
        // The origin counts from the work area's left edge, not from zero: the last two rows
        // differ only by a shift of 100, which moves x from -55 to 45.
        EXPECT_EQ(c.x, centredWindowOrigin(c.work, W, H).x);
    }
}

TEST(UiScale, FontHeightsInTableOrder) {
    const int units[] = {21, 27, 15, 13, 20, 30, 12, 15};
    const int at100[] = {21, 27, 15, 13, 20, 30, 12, 15};
    // Each height is rounded by itself: 21 gives 26.25 and so 26, 27 gives 33.75 and so 34, and 30
    // gives exactly 37.5, which goes up to 38.
    const int at125[] = {26, 34, 19, 16, 25, 38, 15, 19};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(at100[i], scaleLength(1.0, units[i]));
        EXPECT_EQ(at125[i], scaleLength(1.25, units[i]));
    }
}

TEST(UiScale, ScaledLengthRoundsHalvesUpWithTheProcessScale) {
    resetForTest();
    // S takes no scale argument; it reads this field, so the field must be set before each group
    // of checks.
    launcher.uiScale = 1.5;
    EXPECT_EQ(69, S(46));  // 69.0
    EXPECT_EQ(3, S(2));    // 3.0
    EXPECT_EQ(2, S(1));    // 1.5 goes up
    launcher.uiScale = 1.25;
    EXPECT_EQ(4, S(3));    // 3.75
    EXPECT_EQ(15, S(12));  // 15.0
}

TEST(SelfPath, SplitsAtTheLastBackslash) {
    struct Case {
        const wchar_t* path;
        const wchar_t* dir;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\Games\\Dusk\\Velmora.exe", L"C:\\Games\\Dusk", L"Velmora.exe"},
        {L"C:\\Velmora.exe", L"C:", L"Velmora.exe"},
        {L"Velmora.exe", L"Velmora.exe", L"Velmora.exe"},
    };
    for (const Case& c : cases) {
        // splitSelfPath is given no buffer size, so both outputs get the full path capacity.
        std::vector<wchar_t> dir(launcherPathCapacity);
        std::vector<wchar_t> name(launcherPathCapacity);
        splitSelfPath(c.path, dir.data(), name.data());
        EXPECT_STREQ(c.dir, dir.data());
        EXPECT_STREQ(c.name, name.data());
    }
}

// Started through an 8.3 short path, the launcher still knows its own name
// as the manifest lists it.
TEST(SelfPath, ShortPathGivesTheLongName) {
    TempFolder folder;
    CreateDirectoryW(folder.file(L"Game Folder Long").c_str(), nullptr);
    std::wstring longPath = folder.file(L"Game Folder Long\\VelmoraLauncher.exe");
    // The file has to exist, since Windows looks up short names on the disk.
    ASSERT_TRUE(writeFileBytes(longPath, "MZ"));
    std::vector<wchar_t> path(launcherPathCapacity);
    DWORD length = GetShortPathNameW(longPath.c_str(), path.data(), launcherPathCapacity);
    // Zero means the call failed, a length at or above the capacity means the buffer was too
    // small, and an unchanged path means there is no short form to test with.
    if (length == 0 || length >= launcherPathCapacity ||
        _wcsicmp(path.data(), longPath.c_str()) == 0) {
        GTEST_SKIP() << "this file system makes no 8.3 names";
    }
    // Expands the path in place, before the split, so that both the name and the directory come
    // out long.
    useLongPathName(path.data());
    std::vector<wchar_t> dir(launcherPathCapacity);
    std::vector<wchar_t> name(launcherPathCapacity);
    splitSelfPath(path.data(), dir.data(), name.data());
    EXPECT_STREQ(L"VelmoraLauncher.exe", name.data());
    std::wstring gameDir = dir.data();
    // Only the last folder is compared, because the temporary folder above it may itself come back
    // in another spelling.
    EXPECT_EQ(L"\\Game Folder Long", gameDir.substr(gameDir.rfind(L'\\')));
}

TEST(BaseUrl, TrailingSlashRule) {
    wchar_t url[1024];
    ASSERT_TRUE(normalizeBaseUrl(L"http://h/game", url));
    EXPECT_STREQ(L"http://h/game/", url);
    ASSERT_TRUE(normalizeBaseUrl(L"http://h/game/", url));
    EXPECT_STREQ(L"http://h/game/", url);
    // An empty URL is accepted and stays empty; it does not become a lone slash.
    ASSERT_TRUE(normalizeBaseUrl(L"", url));
    EXPECT_STREQ(L"", url);
}

TEST(BaseUrl, LongestValuesAreKeptWholeOrRefused) {
    // Room for 1023 characters and the terminator, which sets the limits below: 1022 characters
    // still leave space for an added slash.
    wchar_t url[1024];
    std::wstring base = L"http://h/";
    std::wstring fits = base + std::wstring(1022 - base.size(), L'a');  // 1022 + "/"
    ASSERT_TRUE(normalizeBaseUrl(fits.c_str(), url));
    EXPECT_EQ(fits + L"/", url);

    std::wstring full = base + std::wstring(1022 - base.size(), L'a') + L"/";  // 1023
    ASSERT_TRUE(normalizeBaseUrl(full.c_str(), url));
    EXPECT_EQ(full, url);

    // 1023 characters without the slash: no room for it, and a cut URL
    // would name another place.
    std::wstring noRoom = base + std::wstring(1023 - base.size(), L'a');
    // A marker text, to show that a refusal leaves the caller's buffer as it was.
    wcscpy(url, L"untouched");
    EXPECT_FALSE(normalizeBaseUrl(noRoom.c_str(), url));
    EXPECT_STREQ(L"untouched", url);
}

TEST(BaseUrl, BuiltInDefaultUnscramblesToTheBuildSetting) {
    wchar_t url[1024];
    unscrambleDefaultUrl(url);
    EXPECT_STREQ(WIDEN(VELMORA_DEFAULT_URL_TEXT), url);
}

TEST(BaseUrl, ReadFromLauncherIni) {
    std::wstring defaultUrl = WIDEN(VELMORA_DEFAULT_URL_TEXT);
    std::string long1023(1023 - 9, 'a');
    struct Case {
        const char* ini;  // null: no file at all
        std::string extra;
        std::wstring expected;
    } cases[] = {
        {nullptr, "", defaultUrl},
        {"[Other]\r\nUrl=http://x/\r\n", "", defaultUrl},
        {"[Launcher]\r\nUrl=\r\n", "", L""},
        {"[Launcher]\r\nUrl=http://127.0.0.1:8080/dusk\r\n", "", L"http://127.0.0.1:8080/dusk/"},
        {"[Launcher]\r\nUrl=http://127.0.0.1:8080/dusk/\r\n", "", L"http://127.0.0.1:8080/dusk/"},
        // Longer than fits: the default, never a cut URL.
        {"[Launcher]\r\nUrl=http://h/", long1023, defaultUrl},
        {"[Launcher]\r\nUrl=http://h/", std::string(1500, 'b'), defaultUrl},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.ini) {
            ASSERT_TRUE(writeFileBytes(folder.file(L"launcher.ini"), c.ini + c.extra + "\r\n"));
        }
        wchar_t url[1024];
        readBaseUrl(folder.path.c_str(), url);
        EXPECT_EQ(c.expected, std::wstring(url)) << (c.ini ? c.ini : "(no file)");
    }
}

TEST(Startup, ExitsWithAnErrorWhenTheWindowClassCannotBeRegistered) {
    resetForTest();
    // The class name is taken already, so registering it again fails.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    // Window classes are told apart by name and module, so this must be the same module handle
    // that runLauncher gets below, or the second registration would not clash.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarnLauncher";
    ASSERT_NE(0, RegisterClassExW(&wc));
    EXPECT_NE(0, runLauncher(GetModuleHandleW(nullptr), SW_HIDE));
    EXPECT_EQ(nullptr, launcher.mainWindow);
}

// Every spelling of one game folder gives one mutex name, of one length
// whatever the path's.
TEST(SingleInstance, OneMutexNamePerFolderWhateverItsSpelling) {
    TempFolder a;
    TempFolder b;
    std::wstring name = gameFolderMutexName(a.path.c_str());
    const std::wstring prefix = L"Global\\OrlenQuillon-Velmora-";
    // The prefix is followed by exactly 16 lowercase hex digits.
    ASSERT_EQ(prefix.size() + 16, name.size());
    EXPECT_EQ(prefix, name.substr(0, prefix.size()));
    EXPECT_EQ(std::wstring::npos, name.find_first_not_of(L"0123456789abcdef", prefix.size()));

    std::wstring upper = a.path;
    CharUpperBuffW(&upper[0], (DWORD)upper.size());
    EXPECT_EQ(name, gameFolderMutexName(upper.c_str()));
    EXPECT_EQ(name, gameFolderMutexName((a.path + L"\\.").c_str()));
    wchar_t shortPath[MAX_PATH];
    if (GetShortPathNameW(a.path.c_str(), shortPath, MAX_PATH)) {
        EXPECT_EQ(name, gameFolderMutexName(shortPath));
    }
    EXPECT_NE(name, gameFolderMutexName(b.path.c_str()));
    // 3 + 256 = 259 characters, the most that MAX_PATH allows beside the terminator. The folder
    // does not exist, yet it still gets a name of the usual length.
    std::wstring longest = L"C:\\" + std::wstring(256, L'x');
    EXPECT_EQ(name.size(), gameFolderMutexName(longest.c_str()).size());
}

TEST(SingleInstance, ASecondClaimOfOneFolderFailsUntilReleased) {
    TempFolder game;
    std::wstring upper = game.path;
    CharUpperBuffW(&upper[0], (DWORD)upper.size());
    ASSERT_TRUE(claimGameFolder(game.path.c_str()));
    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    // The other spelling leads to the same mutex name, so it is refused as well.
    EXPECT_FALSE(claimGameFolder(upper.c_str()));
    releaseGameFolder();
    EXPECT_TRUE(claimGameFolder(upper.c_str()));
    // Gives up the second claim too, so that no later test starts with a folder still held.
    releaseGameFolder();
}
