// The launcher's own executable: a real program stands in for it, so the
// swap, the backup and the start of the new process are the platform's.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/LauncherBackup.h"
#include "app/LauncherState.h"
#include "app/SelfRestart.h"
#include "app/SingleInstance.h"
#include "update/PlaceFile.h"
#include "update/SelfUpdate.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"
#include "ZstdObject.h"
#include "MessageWindow.h"

namespace {

// The renames of the swap, counted from 1; those in failingMoves fail as a
// lock held by a virus scanner would.
int moveCount = 0;
std::vector<int> failingMoves;

DWORD flakyMove(const wchar_t* from, const wchar_t* to, const wchar_t* gameDir, bool elevated) {
    moveCount++;
    for (int failing : failingMoves) {
        if (failing == moveCount) {
            return ERROR_SHARING_VIOLATION;
        }
    }
    return moveIntoPlace(from, to, gameDir, elevated);
}

struct SelfUpdate : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(readFileBytes(testToolPath(L"StartMarker.exe"), &oldExe));
        newExe = oldExe + std::string("-- a newer build --");
        ASSERT_TRUE(writeFileBytes(self(), oldExe));
        launcher.mainWindow = window.handle;
    }
    std::wstring self() const { return g.gamePath("Velmora.exe"); }
    std::wstring partial() const { return self() + L".tarndl"; }
    std::wstring backup() const { return self() + L".old"; }
    std::string bytesOf(const std::wstring& path) {
        std::string bytes;
        return readFileBytes(path, &bytes) ? bytes : std::string("(missing)");
    }
    // The new process writes its own path into started.txt in its working
    // folder.
    bool newProcessStarted(DWORD timeoutMs) {
        ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (GetTickCount64() < deadline) {
            std::string started;
            if (readFileBytes(g.gamePath("started.txt"), &started) && !started.empty()) {
                std::wstring path((const wchar_t*)started.data(), started.size() / sizeof(wchar_t));
                return _wcsicmp(path.c_str(), self().c_str()) == 0;
            }
            Sleep(20);
        }
        return false;
    }
    void expectRestarting() {
        StateLockHold hold;
        EXPECT_STREQ(L"The launcher was updated - restarting...", launcher.statusText);
        EXPECT_EQ(0, launcher.statusIsError);
        EXPECT_EQ(Restarting, launcher.updatePhase);
    }
    void expectNotReplaced() {
        StateLockHold hold;
        EXPECT_STREQ(L"Could not replace the updater - start Velmora.exe again", launcher.statusText);
        EXPECT_EQ(1, launcher.statusIsError);
        EXPECT_EQ(Working, launcher.updatePhase);
    }
    GameServer g;
    MessageWindow window;
    std::string oldExe;
    std::string newExe;
};

}  // namespace

// The old launcher is running while its file is moved aside.
TEST_F(SelfUpdate, SwapsInTheNewExecutableAndStartsIt) {
    ASSERT_TRUE(writeFileBytes(partial(), newExe));
    ASSERT_TRUE(writeFileBytes(backup(), "backup of an earlier update"));
    std::wstring command = L"\"" + self() + L"\" wait 20000";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION running = {};
    ASSERT_TRUE(CreateProcessW(self().c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &running));

    applySelfUpdate(g.context());

    expectRestarting();
    EXPECT_TRUE(bytesOf(self()) == newExe);
    EXPECT_TRUE(bytesOf(backup()) == oldExe);
    EXPECT_FALSE(fileExists(partial()));
    EXPECT_EQ(1, window.take(WM_CLOSE));
    EXPECT_TRUE(newProcessStarted(15000));
    TerminateProcess(running.hProcess, 0);
    WaitForSingleObject(running.hProcess, 5000);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
}

// The folder stays taken from the running launcher to the one it restarts:
// a launcher started in between finds it taken at every moment, and this
// one closes as soon as the new one holds it.
TEST_F(SelfUpdate, RestartKeepsTheFolderTakenUntilTheNewLauncherHoldsIt) {
    ASSERT_TRUE(writeFileBytes(partial(), newExe));
    ASSERT_TRUE(claimGameFolder(g.gameDir.c_str()));
    std::wstring name = gameFolderMutexName(g.gameDir.c_str());
    SetEnvironmentVariableW(L"VELMORA_MARKER_HOLD_MS", L"3000");
    volatile bool watching = true;
    volatile LONG freeMoments = 0;
    std::thread watcher([&] {
        while (watching) {
            HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
            if (held) {
                CloseHandle(held);
            } else {
                InterlockedIncrement(&freeMoments);
            }
            Sleep(1);
        }
    });
    ULONGLONG start = GetTickCount64();
    applySelfUpdate(g.context());
    ULONGLONG waited = GetTickCount64() - start;
    bool secondClaimed = claimGameFolder(g.gameDir.c_str());
    watching = false;
    watcher.join();
    SetEnvironmentVariableW(L"VELMORA_MARKER_HOLD_MS", nullptr);

    EXPECT_FALSE(secondClaimed);
    EXPECT_EQ(0, freeMoments);
    EXPECT_LT(waited, 3000u);
    expectRestarting();
    EXPECT_EQ(1, window.take(WM_CLOSE));
    EXPECT_TRUE(newProcessStarted(15000));
    EXPECT_EQ("1", bytesOf(g.gamePath("claimed.txt")));
    releaseGameFolder();
}

// The new file cannot take the launcher's name: the old one is moved back,
// so an executable still answers to it.
TEST_F(SelfUpdate, FailedSecondMovePutsTheOldExecutableBack) {
    ASSERT_TRUE(writeFileBytes(partial(), newExe));
    HANDLE held = CreateFileW(partial().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    applySelfUpdate(g.context());
    CloseHandle(held);

    expectNotReplaced();
    EXPECT_TRUE(bytesOf(self()) == oldExe);
    EXPECT_FALSE(fileExists(backup()));
    EXPECT_TRUE(bytesOf(partial()) == newExe);
    EXPECT_EQ(0, window.take(WM_CLOSE));
    EXPECT_FALSE(newProcessStarted(300));
}

TEST_F(SelfUpdate, LauncherFileThatCannotBeMovedStaysInPlace) {
    ASSERT_TRUE(writeFileBytes(partial(), newExe));
    HANDLE held = CreateFileW(self().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    applySelfUpdate(g.context());
    CloseHandle(held);

    expectNotReplaced();
    EXPECT_TRUE(bytesOf(self()) == oldExe);
    EXPECT_TRUE(bytesOf(partial()) == newExe);
    EXPECT_EQ(0, window.take(WM_CLOSE));
}

// A whole run whose manifest lists the launcher (in another letter case)
// beside a game file: the game file is moved in, the launcher's download
// waits as its partial file, and the swap ends the run.
TEST_F(SelfUpdate, RunWithTheLaunchersEntryEndsInTheSwap) {
    launcher.mainWindow = nullptr;
    std::vector<GameFile> files = {{"VELMORA.EXE", newExe}, {"data/a.pak", patternBytes(5000, 1)}};
    g.publish(files, 9);
    g.run();

    expectRestarting();
    std::string pak;
    ASSERT_TRUE(readFileBytes(g.gamePath("data/a.pak"), &pak));
    EXPECT_TRUE(pak == files[1].bytes);
    EXPECT_TRUE(bytesOf(self()) == newExe);
    EXPECT_TRUE(bytesOf(backup()) == oldExe);
    EXPECT_FALSE(fileExists(partial()));
    EXPECT_TRUE(newProcessStarted(15000));
    // Written before the swap: the old file's size and time with the new
    // digest, harmless because the launcher's entry is always hashed.
    EXPECT_EQ(0u, g.cacheText().find(md5Hex(newExe) + " " + std::to_string(oldExe.size()) + " "));
}

// The launcher's own file from its compressed object is swapped in like one
// fetched raw.
TEST_F(SelfUpdate, CompressedLauncherIsSwappedInLikeARawOne) {
    launcher.mainWindow = nullptr;
    std::vector<GameFile> files = {{"Velmora.exe", newExe}};
    publishCompressed(g, files, 9, {0});
    g.run();

    expectRestarting();
    EXPECT_EQ(1u, requestsFor(g, zstdObjectTarget(newExe)).size());
    EXPECT_TRUE(requestsFor(g, objectTarget(newExe)).empty());
    EXPECT_TRUE(bytesOf(self()) == newExe);
    EXPECT_TRUE(bytesOf(backup()) == oldExe);
    EXPECT_TRUE(newProcessStarted(15000));
}

// The launcher's entry is always hashed: a matching executable is current
// even though no cache record exists, and a cache record claiming a match
// does not hide a different executable.
TEST_F(SelfUpdate, LaunchersEntryIsJudgedByItsDigestAlone) {
    launcher.mainWindow = nullptr;
    g.publish({{"Velmora.exe", oldExe}}, 3);
    g.run();
    {
        StateLockHold hold;
        EXPECT_STREQ(L"Your game is up to date (version 3).", launcher.statusText);
    }
    EXPECT_TRUE(g.clientRequests().empty());

    g.publish({{"Velmora.exe", newExe}}, 4);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(self().c_str(), GetFileExInfoStandard, &data);
    unsigned long long time = ((unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32) |
                              data.ftLastWriteTime.dwLowDateTime;
    ASSERT_TRUE(writeFileBytes(g.cachePath(), md5Hex(newExe) + " " + std::to_string(oldExe.size()) +
                                                  " " + std::to_string(time) + " Velmora.exe\n"));
    g.run();
    expectRestarting();
    EXPECT_EQ((std::vector<std::string>{"/client/Velmora.exe"}), g.clientRequests());
    EXPECT_TRUE(bytesOf(self()) == newExe);
    EXPECT_TRUE(newProcessStarted(15000));
}

// The new executable comes through the same download and checks as a game
// file: with the listed MD5 but another SHA-256 it is refused as damaged and
// never swapped in.
TEST_F(SelfUpdate, NewExecutableWithAnotherSha256IsNeverSwappedIn) {
    launcher.mainWindow = nullptr;
    g.publish({{"Velmora.exe", newExe}}, 4);
    g.server.setResource("/manifest.txt",
                         "version\t4\n" + md5Hex(newExe) + "\t" + std::to_string(newExe.size()) +
                             "\tVelmora.exe\nsha256\t" + sha256Hex(oldExe) + "\tVelmora.exe\n");
    g.run();

    expectRunFailed(L"Velmora.exe was damaged while downloading - press Retry");
    EXPECT_EQ(3u, g.clientRequests().size());
    EXPECT_TRUE(bytesOf(self()) == oldExe);
    EXPECT_FALSE(fileExists(partial()));
    EXPECT_FALSE(fileExists(backup()));
}

// The second rename fails: the old executable goes back under the
// launcher's name, by a copy when the backup will not move either.
TEST_F(SelfUpdate, FailedSwapLeavesTheOldExecutableUnderItsName) {
    struct Case {
        std::vector<int> failing;
        bool backupLeft;
    } cases[] = {
        {{2}, false},
        {{2, 3}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileBytes(self(), oldExe));
        ASSERT_TRUE(writeFileBytes(partial(), newExe));
        DeleteFileW(backup().c_str());
        moveCount = 0;
        failingMoves = c.failing;
        selfUpdateMove = flakyMove;
        applySelfUpdate(g.context());
        selfUpdateMove = moveIntoPlace;

        expectNotReplaced();
        EXPECT_EQ(3, moveCount);
        EXPECT_TRUE(bytesOf(self()) == oldExe) << c.failing.size();
        EXPECT_EQ(c.backupLeft, fileExists(backup())) << c.failing.size();
        EXPECT_TRUE(bytesOf(partial()) == newExe);
        EXPECT_EQ(0, window.take(WM_CLOSE));
    }
}

// A swap cut off between its two renames leaves the backup and the new
// partial file but no launcher. The next start of a launcher in the folder,
// under whatever name, puts a launcher back under the shipped name; the
// launcher itself only drops its own backup.
TEST_F(SelfUpdate, NextStartAfterACutSwapHasALauncher) {
    struct Case {
        const wchar_t* startedAs;
        bool launcherFileGone;
        const char* launcherAfter;  // "old", "new"
        bool backupLeft;
    } cases[] = {
        {L"Velmora.exe.old", true, "old", true},
        {L"Velmora (2).exe", true, "old", false},
        {L"VELMORA.EXE.OLD", true, "old", true},
        // An ordinary start after a finished swap.
        {L"Velmora.exe", false, "new", false},
    };
    for (const Case& c : cases) {
        DeleteFileW(self().c_str());
        if (!c.launcherFileGone) {
            ASSERT_TRUE(writeFileBytes(self(), newExe));
        }
        ASSERT_TRUE(writeFileBytes(backup(), oldExe));
        ASSERT_TRUE(writeFileBytes(partial(), newExe));

        settleLauncherBackup(g.gameDir.c_str(), c.startedAs);

        std::string want = std::string(c.launcherAfter) == "old" ? oldExe : newExe;
        EXPECT_TRUE(bytesOf(self()) == want) << c.startedAs;
        EXPECT_EQ(c.backupLeft, fileExists(backup())) << c.startedAs;
        EXPECT_TRUE(bytesOf(partial()) == newExe) << c.startedAs;
    }
}
