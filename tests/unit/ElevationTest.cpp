// Protected game folders: which write failures offer an update as
// administrator, what Retry does then, and that a launcher running as
// administrator never starts the game with those rights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AdminOnlyFolder.h"
#include "app/Elevation.h"
#include "app/FailureText.h"
#include "app/LauncherState.h"
#include "app/SingleInstance.h"
#include "net/TextHelpers.h"
#include "ui/Actions.h"
#include "ui/DesktopShell.h"
#include "ui/GameStart.h"
#include "ui/LinkOpen.h"
#include "update/WriteFailure.h"
#include <objbase.h>
#include <sddl.h>

#include "GameServer.h"
#include "LaunchRecord.h"
#include "MessageWindow.h"

namespace {

const wchar_t* const rightsText =
    L"The game folder needs administrator rights to update. Press Retry to update as "
    L"administrator.";

bool fakeElevated = false;
bool elevatedFake() {
    return fakeElevated;
}

bool fakeProtected = true;
bool protectedFake() {
    return fakeProtected;
}

// Wine runs every process elevated; each case says what it wants. Its
// folders belong to the player: a folder for administrators alone is faked
// too, unless the case says otherwise.
struct ElevationAs {
    explicit ElevationAs(bool elevated, bool folderForAdministrators = true) {
        fakeElevated = elevated;
        fakeProtected = folderForAdministrators;
        elevationSource = elevatedFake;
        folderProtectionSource = protectedFake;
    }
    ~ElevationAs() {
        elevationSource = original;
        folderProtectionSource = originalProtection;
    }
    bool (*original)() = elevationSource;
    bool (*originalProtection)() = folderProtectionSource;
};

}  // namespace

TEST(Elevation, OnlyAccessDeniedCallsForRights) {
    struct Case {
        DWORD error;
        bool rights;
    } cases[] = {
        {ERROR_ACCESS_DENIED, true},       {ERROR_SHARING_VIOLATION, false},
        {ERROR_LOCK_VIOLATION, false},     {ERROR_DISK_FULL, false},
        {ERROR_PATH_NOT_FOUND, false},     {ERROR_WRITE_PROTECT, false},
        {ERROR_SUCCESS, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rights, errorCallsForRights(c.error)) << c.error;
    }
}

// The text and the mark for Retry come only when elevation can help.
TEST(Elevation, WriteFailureTextDependsOnTheErrorAndTheRights) {
    resetForTest();  // the texts in use live in the shared record
    struct Case {
        DWORD error;
        bool elevated;
        const wchar_t* text;
    } cases[] = {
        {ERROR_ACCESS_DENIED, false, rightsText},
        {ERROR_ACCESS_DENIED, true, L"Cannot write C:\\G\\a.tarndl"},
        {ERROR_SHARING_VIOLATION, false, L"Cannot write C:\\G\\a.tarndl"},
        {ERROR_LOCK_VIOLATION, false, L"Cannot write C:\\G\\a.tarndl"},
    };
    for (const Case& c : cases) {
        ElevationAs as(c.elevated);
        wchar_t text[600];
        int rights = formatWriteFailure(text, c.error, TextCannotWrite, L"C:\\G\\a.tarndl");
        EXPECT_STREQ(c.text, text) << c.error << " " << c.elevated;
        EXPECT_EQ(c.text == rightsText ? 1 : 0, rights);
    }
}

// Where ordinary users may write in the game folder or the launcher, a
// denied file does not offer updating as administrator.
TEST(Elevation, RightsAreOfferedOnlyForAFolderOfAdministratorsAlone) {
    resetForTest();
    struct Case {
        bool elevated, folderForAdministrators;
        bool offered;
    } cases[] = {
        {false, true, true},
        {false, false, false},
        {true, true, false},
    };
    for (const Case& c : cases) {
        ElevationAs as(c.elevated, c.folderForAdministrators);
        wchar_t text[600];
        int rights = formatWriteFailure(text, ERROR_ACCESS_DENIED, TextCannotWrite, L"C:\\G\\a");
        EXPECT_EQ(c.offered ? 1 : 0, rights) << c.elevated << c.folderForAdministrators;
        EXPECT_EQ(c.offered, wcscmp(text, rightsText) == 0) << text;
    }
}

// Which owners and ACEs leave a folder or file to administrators alone.
TEST(Elevation, SecurityOfAdministratorsAloneByOwnerAndAces) {
    struct Case {
        const wchar_t* sddl;
        bool administratorsOnly;
    } cases[] = {
        // Program Files: users and everyone read and run.
        {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
         L"D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
         L"(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
         L"(A;OICI;0x1200a9;;;WD)",
         true},
        {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
        // Authenticated users may change files, or only add them.
        {L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)", false},
        {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", false},
        // Only for what is created inside: still written by users.
        {L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", false},
        // A user who owns it may change its DACL.
        {L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;BA)", false},
        // Wine's folders: the player owns them and may write.
        {L"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)"
         L"(A;OICI;0x1200a9;;;WD)",
         false},
        // A deny entry is not relied on.
        {L"O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", false},
        {L"O:SYD:(A;;FA;;;SY)(D;;FA;;;BU)", true},
    };
    for (const Case& c : cases) {
        PSECURITY_DESCRIPTOR security = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                         &security, nullptr))
            << c.sddl;
        EXPECT_EQ(c.administratorsOnly, securityForAdministratorsOnly(security)) << c.sddl;
        LocalFree(security);
    }
    // No DACL: everyone may do everything.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_FALSE(securityForAdministratorsOnly(&open));
}

// Under Wine the player owns every folder: a real game folder is not one
// of administrators alone, and a missing path never is.
TEST(Elevation, RealFoldersUnderWineBelongToThePlayer) {
    TempFolder game;
    EXPECT_FALSE(pathForAdministratorsOnly(game.path.c_str()));
    EXPECT_FALSE(pathForAdministratorsOnly(game.file(L"missing").c_str()));
}

// A whole run whose partial file cannot be opened for writing. A folder in
// its place stands for a file that ordinary rights may not write: Windows
// and Wine (which grant root every file) both refuse it with
// ERROR_ACCESS_DENIED, which calls for rights; a file held open by another
// program does not.
TEST(Elevation, RunThatCannotWriteForWantOfRightsOffersAdministrator) {
    for (bool denied : {true, false}) {
        SCOPED_TRACE(denied ? "access denied" : "in use");
        ElevationAs as(false);
        GameServer g;
        std::vector<GameFile> files = {{"data/a.pak", patternBytes(5000, 1)}};
        g.publish(files, 2);
        std::wstring partial = g.gamePath("data/a.pak.tarndl");
        createFolders(g.gamePath("data"));
        ScopedHandle held;
        if (denied) {
            ASSERT_TRUE(CreateDirectoryW(partial.c_str(), nullptr));
        } else {
            ASSERT_TRUE(writeFileBytes(partial, "12"));
            held.handle = CreateFileW(partial.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held.handle);
        }
        g.run();

        StateLockHold hold;
        EXPECT_EQ(Failed, launcher.updatePhase);
        EXPECT_EQ(1, launcher.statusIsError);
        if (denied) {
            EXPECT_STREQ(rightsText, launcher.statusText);
            EXPECT_EQ(1, launcher.retryAsAdministrator);
        } else {
            EXPECT_EQ(L"Cannot write " + partial, std::wstring(launcher.statusText));
            EXPECT_EQ(0, launcher.retryAsAdministrator);
        }
    }
}

// Retry after such a run starts the launcher again with the verb "runas"
// and closes this one, having given up the game folder for it. Wine has no
// consent prompt: "runas" starts the program as "open" would.
TEST(Elevation, RetryStartsTheLauncherAgainAsAdministrator) {
    resetForTest();
    TempFolder game;
    std::string marker;
    ASSERT_TRUE(readFileBytes(testToolPath(L"StartMarker.exe"), &marker));
    ASSERT_TRUE(writeFileBytes(game.file(L"Velmora.exe"), marker));
    copyWide(launcher.gameDir, launcherPathCapacity, game.path.c_str());
    copyWide(launcher.selfPath, launcherPathCapacity, game.file(L"Velmora.exe").c_str());
    MessageWindow window;
    launcher.mainWindow = window.handle;
    ASSERT_TRUE(claimGameFolder(launcher.gameDir));
    storePhase(Failed);
    InterlockedExchange(&launcher.retryAsAdministrator, 1);

    EXPECT_TRUE(retryUpdate());
    EXPECT_EQ(1, window.take(WM_CLOSE));
    std::string started;
    for (int i = 0; i < 750 && !readFileBytes(game.file(L"started.txt"), &started); i++) {
        Sleep(20);
    }
    std::wstring path((const wchar_t*)started.data(), started.size() / sizeof(wchar_t));
    EXPECT_EQ(0, _wcsicmp(path.c_str(), launcher.selfPath));
    // The folder was handed on: a new claim finds it free.
    EXPECT_TRUE(claimGameFolder(launcher.gameDir));
    releaseGameFolder();
    // No update run of this launcher's own.
    EXPECT_EQ(Failed, loadPhase());
}

TEST(GameStartChoice, ElevatedLauncherNeverStartsTheGameElevated) {
    struct Case {
        bool elevated;
        ShellRights shell;
        GameStartMethod method;
    } cases[] = {
        {false, NoShell, StartDirectly},
        {false, ShellOrdinary, StartDirectly},
        {true, ShellOrdinary, StartThroughShell},
        // No lesser rights exist: UAC off, or Wine.
        {true, ShellElevated, StartDirectly},
        {true, NoShell, StartRefused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.method, chooseGameStart(c.elevated, c.shell)) << c.elevated << " " << c.shell;
    }
}

namespace {

// Fakes for every starter, counting their calls.
struct FakeStarters {
    static bool elevated;
    static ShellRights shell;
    static bool shellStarts;
    static int directCalls, shellCalls, shellAsked;
    static GameLaunch seen;
    FakeStarters(bool isElevated, ShellRights rights, bool starts) {
        elevated = isElevated;
        shell = rights;
        shellStarts = starts;
        directCalls = shellCalls = shellAsked = 0;
        gameStarters = {[] { return elevated; },
                        [] {
                            shellAsked++;
                            return shell;
                        },
                        [](const GameLaunch& launch, DWORD*) {
                            directCalls++;
                            seen = launch;
                            return true;
                        },
                        [](const GameLaunch& launch) {
                            shellCalls++;
                            seen = launch;
                            return shellStarts;
                        }};
    }
    ~FakeStarters() { gameStarters = original; }
    GameStarters original = gameStarters;
};
bool FakeStarters::elevated;
ShellRights FakeStarters::shell;
bool FakeStarters::shellStarts;
int FakeStarters::directCalls, FakeStarters::shellCalls, FakeStarters::shellAsked;
GameLaunch FakeStarters::seen;

}  // namespace

// Start Game itself, through the one seam: which starter it calls, whether
// the launcher closes, and what the status line says when it cannot start
// the game with ordinary rights.
TEST(GameStartChoice, StartGameUsesTheChosenStarterOnly) {
    struct Case {
        bool elevated;
        ShellRights shell;
        bool shellStarts;
        int direct, throughShell, asked;
        bool closes;
    } cases[] = {
        {false, ShellOrdinary, true, 1, 0, 0, true},
        {true, ShellOrdinary, true, 0, 1, 1, true},
        {true, ShellOrdinary, false, 0, 1, 1, false},
        {true, NoShell, true, 0, 0, 1, false},
        {true, ShellElevated, true, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevated << " " << c.shell << " " << c.shellStarts);
        resetForTest();
        copyWide(launcher.gameDir, launcherPathCapacity, L"C:\\Games\\Dusk");
        copyWide(launcher.gameArgs, 512, L"-windowed");
        storePhase(Ready);
        MessageWindow window;
        launcher.mainWindow = window.handle;
        FakeStarters fakes(c.elevated, c.shell, c.shellStarts);
        startGame();

        EXPECT_EQ(c.direct, FakeStarters::directCalls);
        EXPECT_EQ(c.throughShell, FakeStarters::shellCalls);
        EXPECT_EQ(c.asked, FakeStarters::shellAsked);
        EXPECT_EQ(c.closes ? 1 : 0, window.take(WM_CLOSE));
        if (c.direct + c.throughShell > 0) {
            EXPECT_EQ(L"C:\\Games\\Dusk\\duskgame.exe", FakeStarters::seen.path);
            EXPECT_EQ(L"-windowed", FakeStarters::seen.arguments);
            EXPECT_EQ(L"C:\\Games\\Dusk", FakeStarters::seen.folder);
        }
        StateLockHold hold;
        if (c.closes) {
            EXPECT_EQ(0, launcher.statusIsError);
        } else {
            EXPECT_STREQ(L"The launcher runs as administrator and cannot start the game with your "
                         L"own rights. Close it and start the game again.",
                         launcher.statusText);
            EXPECT_EQ(1, launcher.statusIsError);
            EXPECT_EQ(Ready, launcher.updatePhase);
        }
    }
}

// A link button or banner opens its page the way Start Game starts the
// game: an elevated launcher hands it to a desktop shell with ordinary
// rights, or to nothing; never to the browser with its own rights.
TEST(GameStartChoice, LinksOpenWithThePlayersRightsOnly) {
    struct Case {
        bool elevated;
        ShellRights shell;
        const wchar_t* url;
        int direct, throughShell;
    } cases[] = {
        {false, ShellOrdinary, L"https://example.com/forum", 1, 0},
        {true, ShellOrdinary, L"https://example.com/forum", 0, 1},
        {true, ShellElevated, L"https://example.com/forum", 1, 0},
        {true, NoShell, L"https://example.com/forum", 0, 0},
        {true, ShellOrdinary, L"file:///C:/Windows/System32/cmd.exe", 0, 0},
    };
    static int directCalls, shellCalls;
    static std::wstring opened;
    LinkOpeners original = linkOpeners;
    linkOpeners = {[](const wchar_t* url) {
                       directCalls++;
                       opened = url;
                       return true;
                   },
                   [](const wchar_t* url) {
                       shellCalls++;
                       opened = url;
                       return true;
                   }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevated << " " << c.shell << " " << c.url);
        resetForTest();
        copyWide(launcher.linkUrls[2], 600, c.url);
        FakeStarters fakes(c.elevated, c.shell, true);
        directCalls = shellCalls = 0;
        opened.clear();
        openRegionLink(HitLink1 + 2);

        EXPECT_EQ(c.direct, directCalls);
        EXPECT_EQ(c.throughShell, shellCalls);
        EXPECT_EQ(0, FakeStarters::directCalls + FakeStarters::shellCalls);
        EXPECT_EQ(c.direct + c.throughShell > 0 ? c.url : L"", opened);
    }
    linkOpeners = original;
}

// The real desktop-shell start: under Wine the shell is reachable, runs
// elevated itself (so Start Game starts directly there), and its
// ShellExecute starts the program with its arguments in its folder.
TEST(GameStartChoice, DesktopShellStartsAProgramInItsFolder) {
    resetForTest();
    CoInitialize(nullptr);
    TempFolder game;
    ASSERT_TRUE(copyLaunchRecorder(game.file(L"dusk game.exe")));
    ShellRights rights = desktopShellRights();
    EXPECT_NE(NoShell, rights);
    ASSERT_TRUE(startThroughDesktopShell(game.file(L"dusk game.exe"), L"-windowed -lang vi",
                                         game.path));
    ASSERT_TRUE(waitForLaunchRecords(game.path, 1));
    std::vector<LaunchRecord> records = readLaunchRecords(game.path);
    EXPECT_EQ("\"" + narrow(game.file(L"dusk game.exe")) + "\" -windowed -lang vi",
              records[0].command);
    EXPECT_EQ(narrow(game.path), records[0].directory);
    CoUninitialize();
}
