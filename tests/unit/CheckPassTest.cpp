// The check pass on its own: which entries it marks, which files it reads,
// its counters and what it tells the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "update/CheckPass.h"
#include "update/Manifest.h"
#include "update/RunContext.h"
#include "update/StateCache.h"
#include "GameServer.h"
#include "MessageWindow.h"

namespace {

struct CheckPassTest : ::testing::Test {
    void SetUp() override {
        resetForTest();
        // The state cache still finds the game folder in the record.
        wcscpy(launcher.gameDir, game.path.c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", appData.path.c_str());
        self = game.file(L"Velmora.exe");
        run.gameDir = game.path.c_str();
        run.launcherName = L"Velmora.exe";
        run.launcherPath = self.c_str();
        run.cancel = std::make_shared<CancelToken>();
        run.progress = windowProgress();
    }
    ManifestEntry entry(const std::string& bytes, const std::wstring& path) {
        ManifestEntry e;
        memcpy(e.md5, md5Hex(bytes).c_str(), 33);
        e.size = bytes.size();
        e.path = path;
        e.needsUpdate = 0;
        return e;
    }
    // Records for the files as they are now, as a finished run leaves them.
    void cacheCurrentState(const std::vector<ManifestEntry>& entries) {
        saveStateCache(game.path.c_str(), entries);
        loadStateCache(game.path.c_str());
    }
    TempFolder game;
    TempFolder appData;
    std::wstring self;
    RunContext run = {};
};

}  // namespace

TEST_F(CheckPassTest, DecidesBySizeThenCacheThenDigest) {
    std::string a = patternBytes(3000, 1), b = patternBytes(4000, 2), c = patternBytes(5000, 3);
    std::string self = patternBytes(6000, 4), d = patternBytes(7000, 5);
    for (auto& file : {std::make_pair(L"a.dat", a), std::make_pair(L"b.dat", b),
                       std::make_pair(L"c.dat", c), std::make_pair(L"Velmora.exe", self),
                       std::make_pair(L"d.dat", d)}) {
        ASSERT_TRUE(writeFileBytes(game.file(file.first), file.second));
    }
    std::vector<ManifestEntry> entries = {entry(a, L"a.dat"), entry(b, L"b.dat"),
                                          entry(c, L"c.dat"), entry(self, L"VELMORA.EXE"),
                                          entry(d, L"d.dat")};
    cacheCurrentState(entries);

    std::string b2 = patternBytes(4000, 22);  // same size, new content
    std::vector<ManifestEntry> next = {
        entry(a, L"a.dat"),            // cache record matches: current, not read
        entry(b2, L"b.dat"),           // cache record has another digest: marked, not read
        entry(c + "x", L"c.dat"),      // size differs: marked, not read
        entry(self, L"Velmora.exe"),   // the launcher: always hashed, current
        entry(d, L"missing.dat"),      // no file: marked
        entry(d, L"D.DAT"),            // cache path in another case: current, not read
    };
    for (char& ch : next[0].md5) {
        ch = (char)toupper(ch);  // upper-case digests match too
    }
    // Every file but the launcher held without sharing: reading one would
    // fail and mark it.
    std::deque<ScopedHandle> held;
    for (const wchar_t* name : {L"a.dat", L"b.dat", L"c.dat", L"d.dat"}) {
        held.emplace_back(CreateFileW(game.file(name).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, held.back().handle);
    }
    CheckResult result = runCheckPass(run, next);

    std::vector<int> marks;
    for (const ManifestEntry& e : next) {
        marks.push_back(e.needsUpdate);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 1, 0}), marks);
    EXPECT_EQ(3, result.needCount);
    EXPECT_EQ(4000u + 5001u + 7000u, result.needBytes);
    StateLockHold hold;
    EXPECT_EQ(3000u + 4000u + 5001u + 6000u + 7000u + 7000u, launcher.totalBytesTotal);
    EXPECT_EQ(launcher.totalBytesTotal, launcher.totalBytesDone);
    EXPECT_STREQ(L"Checking game files 6 / 6", launcher.statusText);
    EXPECT_STREQ(L"D.DAT", launcher.currentFile);
    EXPECT_EQ(7000u, launcher.fileBytesTotal);
    EXPECT_EQ(0u, launcher.fileBytesDone);
}

TEST_F(CheckPassTest, LaunchersEntryIsHashedDespiteAMatchingCacheRecord) {
    std::string self = patternBytes(6000, 4);
    ASSERT_TRUE(writeFileBytes(game.file(L"Velmora.exe"), self));
    std::vector<ManifestEntry> entries = {entry(self, L"Velmora.exe")};
    cacheCurrentState(entries);
    std::vector<ManifestEntry> next = {entry(patternBytes(6000, 5), L"Velmora.exe")};
    EXPECT_EQ(1, runCheckPass(run, next).needCount);
    StateLockHold hold;
    EXPECT_EQ(6000u, launcher.fileBytesDone);
}

// Every file's status is set, and the window has one wake-up pending that
// brings it the last one; it is not sent one post per file.
TEST_F(CheckPassTest, EveryFileSetsItsStatusUnderOnePendingWakeUp) {
    MessageWindow window;
    launcher.mainWindow = window.handle;
    std::vector<ManifestEntry> entries;
    for (int i = 0; i < 40; i++) {
        std::wstring name = L"f" + std::to_wstring(i) + L".dat";
        std::string bytes = patternBytes(10 + i, i);
        ASSERT_TRUE(writeFileBytes(game.file(name), bytes));
        entries.push_back(entry(bytes, name));
    }
    cacheCurrentState(entries);
    EXPECT_EQ(0, runCheckPass(run, entries).needCount);
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
    EXPECT_STREQ(L"Checking game files 40 / 40", statusNow().c_str());

    // Taken, the next pass wakes the window again.
    EXPECT_EQ(0, runCheckPass(run, entries).needCount);
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
}

// A repair trusts no cache record: a file whose content changed under its
// recorded size and time is read and marked; size and absence still decide
// without reading.
TEST_F(CheckPassTest, EveryFileModeHashesWhatTheCacheWouldDecide) {
    std::string a = patternBytes(3000, 1), b = patternBytes(4000, 2);
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), a));
    ASSERT_TRUE(writeFileBytes(game.file(L"b.dat"), b));
    std::vector<ManifestEntry> entries = {entry(a, L"a.dat"), entry(b, L"b.dat"),
                                          entry(b, L"gone.dat")};
    cacheCurrentState(entries);
    // b.dat's bytes changed in place: same size, write time put back.
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExW(game.file(L"b.dat").c_str(), GetFileExInfoStandard, &before));
    {
        ScopedHandle file(CreateFileW(game.file(L"b.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.handle, "XYZ", 3, &written, nullptr));
        ASSERT_TRUE(SetFileTime(file.handle, nullptr, nullptr, &before.ftLastWriteTime));
    }

    EXPECT_EQ(1, runCheckPass(run, entries, CheckTrustingCache).needCount);
    EXPECT_EQ(0, entries[1].needsUpdate);
    EXPECT_STREQ(L"Checking game files 3 / 3", statusNow().c_str());

    CheckResult repair = runCheckPass(run, entries, CheckEveryFile);
    std::vector<int> marks;
    for (const ManifestEntry& e : entries) {
        marks.push_back(e.needsUpdate);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 1}), marks);
    EXPECT_EQ(8000u, repair.needBytes);
    EXPECT_STREQ(L"Checking every game file 3 / 3", statusNow().c_str());
}

// The pool of hashing threads marks exactly what one thread marks: current,
// changed (same size, no cache), missing, resized and unreadable files.
TEST_F(CheckPassTest, HashingPoolMarksWhatOneThreadMarks) {
    std::vector<ManifestEntry> entries;
    std::vector<int> expected;
    std::deque<ScopedHandle> held;
    for (int i = 0; i < 60; i++) {
        std::wstring name = L"f" + std::to_wstring(i) + L".dat";
        std::string bytes = patternBytes(1000 + 37 * i, i);
        entries.push_back(entry(bytes, name));
        int kind = i % 5;
        if (kind == 1) {
            bytes[i] ^= 1;  // changed, same size
        } else if (kind == 3) {
            bytes += "x";  // another size
        }
        if (kind != 2) {  // 2: missing
            ASSERT_TRUE(writeFileBytes(game.file(name), bytes));
        }
        if (kind == 4 && i % 10 == 9) {
            // Held without sharing: it cannot be read, so it is marked.
            held.emplace_back(CreateFileW(game.file(name).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(INVALID_HANDLE_VALUE, held.back().handle);
        }
        expected.push_back(kind == 0 || (kind == 4 && i % 10 != 9) ? 0 : 1);
    }
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        for (ManifestEntry& e : entries) {
            e.needsUpdate = 0;
        }
        CheckResult result = runCheckPass(run, entries, CheckTrustingCache, threads);
        std::vector<int> marks;
        uint64_t markedBytes = 0;
        for (const ManifestEntry& e : entries) {
            marks.push_back(e.needsUpdate);
            markedBytes += e.needsUpdate ? e.size : 0;
        }
        EXPECT_EQ(expected, marks);
        EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), result.needCount);
        EXPECT_EQ(markedBytes, result.needBytes);
        StateLockHold hold;
        EXPECT_EQ(launcher.totalBytesTotal, launcher.totalBytesDone);
        EXPECT_STREQ(L"Checking game files 60 / 60", launcher.statusText);
    }
}

// A stop ends every hashing thread between blocks: the files in progress
// are not finished, and no thread takes another.
TEST_F(CheckPassTest, StopEndsTheHashingPoolBetweenBlocks) {
    std::vector<ManifestEntry> entries;
    for (int i = 0; i < 8; i++) {
        std::wstring name = L"big" + std::to_wstring(i) + L".pak";
        std::string bytes = patternBytes(24 * 1048576, i);
        ASSERT_TRUE(writeFileBytes(game.file(name), bytes));
        entries.push_back(entry(bytes, name));
    }
    StopWhen stop(run.cancel.get(), [] { return fileBytesDoneNow() > 0; });
    runCheckPass(run, entries, CheckTrustingCache, 4);
    ASSERT_TRUE(stop.fired());
    StateLockHold hold;
    // At most the files that some thread had nearly done when the stop came.
    EXPECT_LT(launcher.totalBytesDone, launcher.totalBytesTotal / 2);
    EXPECT_NE(L"Checking game files 8 / 8", std::wstring(launcher.statusText));
}

// The cache records the size and time a file had when it was hashed: a
// change of the same size between the check and the save is not vouched
// for, and the next run hashes the file again and finds it changed.
TEST_F(CheckPassTest, CacheKeepsTheStampTakenAtHashing) {
    std::string a = patternBytes(3000, 1);
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), a));
    std::vector<ManifestEntry> entries = {entry(a, L"a.dat")};
    CheckResult first = runCheckPass(run, entries);
    EXPECT_EQ(0, first.needCount);

    // Same size, new content, a later time, before the run saves its cache.
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), patternBytes(3000, 2)));
    HANDLE file = CreateFileW(game.file(L"a.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME later = {0x10000000u, 0x01f00000u};
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    saveStateCache(game.path.c_str(), entries);
    loadStateCache(game.path.c_str());

    std::vector<ManifestEntry> next = {entry(a, L"a.dat")};
    CheckResult second = runCheckPass(run, next);
    EXPECT_EQ(1, second.needCount);
    EXPECT_EQ(1, next[0].needsUpdate);
}
