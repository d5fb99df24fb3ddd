// One launcher per game folder: the mutex name from the folder's identity,
// and the hand-over to the launcher started as administrator.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "app/SingleInstance.h"
#include "MessageWindow.h"
#include "TestSupport.h"

namespace {

std::wstring upperCase(std::wstring text) {
    CharUpperBuffW(&text[0], (DWORD)text.size());
    return text;
}

std::wstring shortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? path : std::wstring(buffer, length);
}

}  // namespace

// Every spelling of one folder names one mutex in the global namespace;
// another folder another one; every folder that cannot be opened the one
// that no claim takes.
TEST(SingleInstance, MutexNameFollowsTheFoldersIdentity) {
    TempFolder game;
    TempFolder other;
    std::wstring base = gameFolderMutexName(game.path.c_str());
    ASSERT_EQ(0u, base.find(L"Global\\OrlenQuillon-Velmora-")) << base;
    ASSERT_TRUE(CreateDirectoryW(game.file(L"Long Folder Name").c_str(), nullptr));

    struct Case {
        std::wstring path;
        bool sameAsGame;
        bool identified;
    } cases[] = {
        {upperCase(game.path), true, true},
        {game.path + L"\\Long Folder Name\\..", true, true},
        {shortForm(game.file(L"Long Folder Name")) + L"\\..", true, true},
        {other.path, false, true},
        {game.file(L"Long Folder Name"), false, true},
        {game.file(L"missing"), false, false},
    };
    for (const Case& c : cases) {
        std::wstring name = gameFolderMutexName(c.path.c_str());
        EXPECT_EQ(c.sameAsGame, name == base) << c.path;
        EXPECT_EQ(c.identified, name.find(L"0000000000000000") == std::wstring::npos) << c.path;
    }
}

// A held folder refuses a second launcher, also one that claims to take
// over while no offer stands; a folder without identity is never taken.
TEST(SingleInstance, ClaimsOfAHeldFolder) {
    TempFolder game;
    ASSERT_TRUE(claimGameFolder(game.path.c_str()));
    struct Case {
        std::wstring path;
        bool takingOver;
    } cases[] = {
        {game.path, false},
        {upperCase(game.path), false},
        {game.path, true},
        {game.file(L"missing"), false},
        {game.file(L"missing"), true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(claimGameFolder(c.path.c_str(), c.takingOver)) << c.path << c.takingOver;
    }
    releaseGameFolder();
    EXPECT_TRUE(claimGameFolder(game.path.c_str()));
    releaseGameFolder();
}

// While the launcher waits for the administrator's launcher, the folder
// stays taken for any other start; the one taking over gets it, tells the
// waiting one, and the folder stays taken until the new holder lets go.
TEST(SingleInstance, HandOverKeepsTheFolderTakenThroughout) {
    TempFolder game;
    std::wstring name = gameFolderMutexName(game.path.c_str());
    ASSERT_TRUE(claimGameFolder(game.path.c_str()));
    HANDLE offer = offerGameFolder(game.path.c_str());
    ASSERT_NE(nullptr, offer);
    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(offer, 0));

    // The new launcher's side: a handle of its own on the same mutex.
    HANDLE newHolder = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, newHolder);
    HANDLE taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-handover").c_str());
    ASSERT_NE(nullptr, taken);
    SetEvent(taken);
    CloseHandle(taken);

    ULONGLONG start = GetTickCount64();
    handOverGameFolder(offer, GetCurrentProcess());
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    CloseHandle(newHolder);
    EXPECT_TRUE(claimGameFolder(game.path.c_str()));
    releaseGameFolder();
}

// The new launcher may send to the waiting one's window before it takes the
// folder (bringing it to the front): the wait answers, so neither waits on
// the other until the bound.
TEST(SingleInstance, HandOverAnswersMessagesSentToTheWaitingWindow) {
    TempFolder game;
    std::wstring name = gameFolderMutexName(game.path.c_str());
    ASSERT_TRUE(claimGameFolder(game.path.c_str()));
    MessageWindow window;
    HANDLE offer = offerGameFolder(game.path.c_str());
    ASSERT_NE(nullptr, offer);
    HANDLE newHolder = nullptr;
    std::thread newLauncher([&] {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window.handle, WM_NULL, 0, 0, SMTO_BLOCK, 12000, &answer);
        newHolder = CreateMutexW(nullptr, FALSE, name.c_str());
        HANDLE taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-handover").c_str());
        if (taken) {
            SetEvent(taken);
            CloseHandle(taken);
        }
    });
    ULONGLONG start = GetTickCount64();
    bool taken = handOverGameFolder(offer, GetCurrentProcess(), 10000);
    ULONGLONG waited = GetTickCount64() - start;
    newLauncher.join();

    EXPECT_TRUE(taken);
    EXPECT_LT(waited, 5000u);
    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    CloseHandle(newHolder);
    releaseGameFolder();
}

// The launcher started to take over finds the folder held and offered: it
// takes it and tells the holder.
TEST(SingleInstance, LauncherTakingOverTakesAnOfferedFolder) {
    TempFolder game;
    std::wstring name = gameFolderMutexName(game.path.c_str());
    HANDLE holder = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, holder);
    HANDLE offer = CreateEventW(nullptr, TRUE, FALSE, (name + L"-handover").c_str());
    ASSERT_NE(nullptr, offer);

    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(offer, 0));
    EXPECT_TRUE(claimGameFolder(game.path.c_str(), true));
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(offer, 0));
    CloseHandle(offer);
    CloseHandle(holder);
    EXPECT_FALSE(claimGameFolder(game.path.c_str()));
    releaseGameFolder();
}

// A refused claim is told apart: a folder another launcher holds opens, one
// that cannot be opened does not, and the front-ends say so instead of
// ending in silence.
TEST(SingleInstance, RefusedClaimsOfHeldAndUnopenableFolders) {
    TempFolder held;
    TempFolder free;
    ASSERT_TRUE(claimGameFolder(held.path.c_str()));
    struct Case {
        std::wstring path;
        bool claimed;
        bool opens;
    } cases[] = {
        {upperCase(held.path), false, true},
        {held.file(L"missing"), false, false},
        {L"Q:\\no\\such\\drive", false, false},
        {free.path, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(c.claimed, claimGameFolder(c.path.c_str()));
        EXPECT_EQ(c.opens, gameFolderOpens(c.path.c_str()));
    }
    releaseGameFolder();
}
