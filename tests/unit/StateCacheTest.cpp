// The state cache: its lines, its location, the lookup and the file that
// is only ever replaced whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "update/Manifest.h"
#include "update/StateCache.h"
#include "update/VersionFloor.h"
#include "GameServer.h"
#include "TestSupport.h"

namespace {

const std::string D = "0123456789abcdef0123456789abcdef";
const std::string E = "fedcba9876543210fedcba9876543210";

struct StateCacheTest : ::testing::Test {
    void SetUp() override {
        resetForTest();
        wcscpy(launcher.gameDir, game.path.c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", appData.path.c_str());
    }
    std::wstring cacheFile() const { return appData.file(stateFileName(game.path, L"dat")); }
    void writeCache(const std::string& text) {
        CreateDirectoryW(appData.file(L"OrlenQuillon").c_str(), nullptr);
        ASSERT_TRUE(writeFileBytes(cacheFile(), text));
    }
    std::string readCache() {
        std::string text;
        return readFileBytes(cacheFile(), &text) ? text : "(missing)";
    }
    ManifestEntry entry(const std::string& md5, const std::wstring& path, int needsUpdate = 0) {
        ManifestEntry e;
        memcpy(e.md5, md5.c_str(), 33);
        e.size = 0;
        e.path = path;
        e.needsUpdate = needsUpdate;
        return e;
    }
    std::string lineFor(const std::string& md5, const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        EXPECT_TRUE(GetFileAttributesExW(game.file(path).c_str(), GetFileExInfoStandard, &data));
        unsigned long long time = ((unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
        return md5 + " " + std::to_string(data.nFileSizeLow) + " " + std::to_string(time) + " " +
               narrow(path) + "\n";
    }
    TempFolder game;
    TempFolder appData;
};

}  // namespace

TEST(StateCacheLine, FieldsAreReadAsWritten) {
    struct Case {
        std::string line;
        bool accepted;
        uint64_t size;
        uint64_t time;
        std::wstring path;
    };
    const Case cases[] = {
        {D + " 1024 133000000000000000 data\\pak\\a.pak\n", true, 1024, 133000000000000000ull,
         L"data\\pak\\a.pak"},
        {D + " 0 0 Sav\xC3\xA9 Games\\my file .txt\n", true, 0, 0, L"Sav\u00e9 Games\\my file .txt"},
        {D + " 5 6 a.dat\r\n", true, 5, 6, L"a.dat"},
        {D + " 5 6 a.dat", true, 5, 6, L"a.dat"},
        {D + " 18446744073709551615 7 a.dat\n", true, 18446744073709551615ull, 7, L"a.dat"},
        {D + "\t5\t6\ta.dat\n", false},
        {D + "x 5 6 a.dat\n", false},
        {D.substr(1) + " 5 6 a.dat\n", false},
        {D + " 5x 6 a.dat\n", false},
        {D + " 5 6x a.dat\n", false},
        {D + " 5 6\n", false},
        {D + " 5\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CacheEntry entry;
        ASSERT_EQ(c.accepted, parseCacheLine(c.line.c_str(), &entry));
        if (c.accepted) {
            EXPECT_EQ(D, entry.md5);
            EXPECT_EQ(c.size, entry.size);
            EXPECT_EQ(c.time, entry.lastWriteTime);
            EXPECT_EQ(c.path, entry.path);
        }
    }
}

// The lookup gives what a scan in file order would: the first record with
// the size, the time and the path in any letter case.
TEST_F(StateCacheTest, LookupGivesTheFirstMatchingRecordInFileOrder) {
    writeCache(D + " 10 20 Data\\A.pak\n" + "garbage line\n" + E + " 10 20 data\\a.PAK\n" + E +
               " 10 21 data\\a.pak\n" + E + " 11 20 data\\a.pak\n" + D +
               " 1 2 \xC3\x89t\xC3\xA9\\x.dat\n");
    loadStateCache(launcher.gameDir);
    ASSERT_FALSE(stateCacheIsEmpty());
    const char* found = lookupStateCache(10, 20, L"data\\a.pak");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(D, found);
    found = lookupStateCache(10, 21, L"DATA\\A.PAK");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(E, found);
    found = lookupStateCache(1, 2, L"\u00e9T\u00c9\\X.dat");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(D, found);
    EXPECT_EQ(nullptr, lookupStateCache(10, 22, L"data\\a.pak"));
    EXPECT_EQ(nullptr, lookupStateCache(12, 20, L"data\\a.pak"));
    EXPECT_EQ(nullptr, lookupStateCache(10, 20, L"data\\b.pak"));

    // Each load starts from an empty table.
    writeCache("");
    loadStateCache(launcher.gameDir);
    EXPECT_TRUE(stateCacheIsEmpty());
    EXPECT_EQ(nullptr, lookupStateCache(10, 20, L"data\\a.pak"));
}

TEST_F(StateCacheTest, SaveListsCurrentFilesThatExistInManifestOrder) {
    CreateDirectoryW(game.file(L"sub dir").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(game.file(L"sub dir\\b c.dat"), "bbbb"));
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), "a"));
    ASSERT_TRUE(writeFileBytes(game.file(L"marked.dat"), "m"));
    std::vector<ManifestEntry> entries = {
        entry(E, L"sub dir\\b c.dat"), entry(D, L"missing.dat"), entry(D, L"marked.dat", 1),
        entry("ABCDEF0123456789ABCDEF0123456789", L"a.dat")};
    saveStateCache(game.path.c_str(), entries);
    EXPECT_EQ(lineFor(E, L"sub dir\\b c.dat") + lineFor("ABCDEF0123456789ABCDEF0123456789", L"a.dat"),
              readCache());
    EXPECT_FALSE(fileExists(cacheFile() + L".tmp"));

    // What was written reads back, spaces in the path included.
    loadStateCache(launcher.gameDir);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(game.file(L"sub dir\\b c.dat").c_str(), GetFileExInfoStandard, &data);
    uint64_t time = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    const char* found = lookupStateCache(4, time, L"sub dir\\b c.dat");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(E, found);
}

// No entries: an empty file replaces the old one; a stale temporary file
// from an interrupted write is simply overwritten.
TEST_F(StateCacheTest, EmptySaveEmptiesTheFile) {
    writeCache(D + " 1 2 a.dat\n");
    ASSERT_TRUE(writeFileBytes(cacheFile() + L".tmp", "half written"));
    saveStateCache(game.path.c_str(), {});
    EXPECT_EQ("", readCache());
    EXPECT_FALSE(fileExists(cacheFile() + L".tmp"));
}

TEST_F(StateCacheTest, LocationFollowsLocalAppData) {
    wchar_t path[260];
    ASSERT_TRUE(stateCachePath(launcher.gameDir, path));
    EXPECT_EQ(cacheFile(), path);
    EXPECT_TRUE(stateCacheUsesLocalAppData());
    EXPECT_TRUE(fileExists(appData.file(L"OrlenQuillon")));

    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    ASSERT_TRUE(stateCachePath(launcher.gameDir, path));
    EXPECT_EQ(game.file(L"Velmora.dat"), path);
    EXPECT_FALSE(stateCacheUsesLocalAppData());
}

// A folder so long that the cache's ".tmp" name would be cut (so that the
// temporary name could be the cache file itself) is not used; the cache
// then lives in the game folder.
TEST_F(StateCacheTest, TooLongLocalAppDataFallsBackToTheGameFolder) {
    wchar_t path[260];
    std::wstring longest = L"C:\\" + std::wstring(226 - 13 - 3, L'x');  // folder of 226
    SetEnvironmentVariableW(L"LOCALAPPDATA", longest.c_str());
    EXPECT_TRUE(stateCacheUsesLocalAppData());
    std::wstring tooLong = longest + L"x";
    SetEnvironmentVariableW(L"LOCALAPPDATA", tooLong.c_str());
    EXPECT_FALSE(stateCacheUsesLocalAppData());
    ASSERT_TRUE(stateCachePath(launcher.gameDir, path));
    EXPECT_EQ(game.file(L"Velmora.dat"), path);

    // And a game folder that long keeps no cache at all.
    std::wstring longGame = L"C:\\" + std::wstring(257 - 3, L'x');  // folder of 257
    EXPECT_FALSE(stateCachePath(longGame.c_str(), path));
    EXPECT_STREQ(L"", path);
}

// A cache folder that cannot be made: nothing is read or written.
TEST_F(StateCacheTest, UnusableCacheFolderIsSilent) {
    ASSERT_TRUE(writeFileBytes(appData.file(L"OrlenQuillon"), "a file, not a folder"));
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), "a"));
    loadStateCache(launcher.gameDir);
    EXPECT_TRUE(stateCacheIsEmpty());
    saveStateCache(game.path.c_str(), {entry(D, L"a.dat")});
    std::string text;
    ASSERT_TRUE(readFileBytes(appData.file(L"OrlenQuillon"), &text));
    EXPECT_EQ("a file, not a folder", text);
}

// Two game folders of one user: each keeps its own cache and version floor,
// so a realm at version 3 beside a game at 57 is refused by neither.
TEST_F(StateCacheTest, EachGameFolderKeepsItsOwnCacheAndFloor) {
    TempFolder realm;
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), "live"));
    ASSERT_TRUE(writeFileBytes(realm.file(L"a.dat"), "test"));
    saveStateCache(game.path.c_str(), {entry(D, L"a.dat")});
    saveStateCache(realm.path.c_str(), {entry(E, L"a.dat")});
    raiseVersionFloor(game.path.c_str(), 57);
    raiseVersionFloor(realm.path.c_str(), 3);

    long floor = 0;
    ASSERT_TRUE(loadVersionFloor(game.path.c_str(), &floor));
    EXPECT_EQ(57, floor);
    ASSERT_TRUE(loadVersionFloor(realm.path.c_str(), &floor));
    EXPECT_EQ(3, floor);
    EXPECT_EQ(lineFor(D, L"a.dat"), readCache());
    std::string realmCache;
    ASSERT_TRUE(readFileBytes(appData.file(stateFileName(realm.path, L"dat")), &realmCache));
    EXPECT_EQ(E, realmCache.substr(0, 32));
    EXPECT_NE(stateFileName(game.path, L"dat"), stateFileName(realm.path, L"dat"));
}

// The shared cache and floor of the older layout go to the folder whose
// files they describe, and to no other.
TEST_F(StateCacheTest, LegacyFilesGoToTheFolderThatWroteThem) {
    TempFolder other;
    ASSERT_TRUE(writeFileBytes(game.file(L"a.dat"), "four"));
    ASSERT_TRUE(writeFileBytes(other.file(L"a.dat"), "four"));
    CreateDirectoryW(appData.file(L"OrlenQuillon").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(appData.file(L"OrlenQuillon\\Velmora.dat"), lineFor(D, L"a.dat")));
    ASSERT_TRUE(writeFileBytes(appData.file(L"OrlenQuillon\\Velmora.ver"), "57\n"));
    // The other folder's copy is newer than what the shared cache records.
    FILETIME later = {0x10000000u, 0x01e00000u};
    HANDLE file = CreateFileW(other.file(L"a.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);

    long floor = 0;
    EXPECT_FALSE(loadVersionFloor(other.path.c_str(), &floor));
    loadStateCache(other.path.c_str());
    EXPECT_TRUE(stateCacheIsEmpty());

    ASSERT_TRUE(loadVersionFloor(game.path.c_str(), &floor));
    EXPECT_EQ(57, floor);
    loadStateCache(game.path.c_str());
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(game.file(L"a.dat").c_str(), GetFileExInfoStandard, &data));
    uint64_t time = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    const char* found = lookupStateCache(4, time, L"a.dat");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(D, found);
    // Adopted once: the folder's own floor stays when the shared one goes.
    DeleteFileW(appData.file(L"OrlenQuillon\\Velmora.ver").c_str());
    ASSERT_TRUE(loadVersionFloor(game.path.c_str(), &floor));
    EXPECT_EQ(57, floor);
}

namespace {

// Once the downloaded file's check has ended, changes it (same size, other
// bytes, a later time) before the run moves it into place and records it.
struct ChangeAfterVerify {
    std::wstring partial;
    std::string bytes;
    bool verifying = false;
    bool changed = false;
};

ChangeAfterVerify* changer;

void changerStatus(void* context, const StatusLine& line) {
    changer->verifying = changer->verifying || line.status == StatusVerifying;
    windowProgress()->status(context, line);
}

void changerFigures(void* context, const ProgressFigures& figures, ProgressWake wake) {
    // While the check reads the file, it lets no one write it.
    if (changer->verifying && !changer->changed) {
        HANDLE file = CreateFileW(changer->partial.c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, changer->bytes.data(), (DWORD)changer->bytes.size(), &written,
                      nullptr);
            FILETIME later = {0x10000000u, 0x01f00000u};
            SetFileTime(file, nullptr, nullptr, &later);
            CloseHandle(file);
            changer->changed = true;
        }
    }
    windowProgress()->figures(context, figures, wake);
}

}  // namespace

// A download records the size and time its file had when it was checked:
// a change between the check and the move is not vouched for, and the next
// run hashes the file again and fetches it anew.
TEST(StateCacheDownload, ChangeAfterTheCheckIsNotVouchedFor) {
    GameServer g;
    const std::string bytes = patternBytes(300000, 4);
    g.publish({{"data/a.pak", bytes}}, 2);
    CreateDirectoryW(g.gamePath("data").c_str(), nullptr);
    // A resumed file is read back to be checked.
    ASSERT_TRUE(writeFileBytes(g.gamePath("data/a.pak.tarndl"), bytes.substr(0, 100000)));
    ChangeAfterVerify change;
    change.partial = g.gamePath("data/a.pak.tarndl");
    change.bytes = patternBytes(300000, 5);
    changer = &change;
    RunProgress progress = *windowProgressWithoutPictures();
    progress.status = changerStatus;
    progress.figures = changerFigures;
    RunOutcome first = g.runWith(&progress, {OrdinaryRun, nullptr});
    changer = nullptr;
    ASSERT_TRUE(change.changed);
    EXPECT_EQ(RunUpdated, first.result);

    g.renewToken();
    RunOutcome second = g.runWith(windowProgressWithoutPictures(), {OrdinaryRun, nullptr});
    EXPECT_EQ(RunUpdated, second.result);
    std::string placed;
    ASSERT_TRUE(readFileBytes(g.gamePath("data/a.pak"), &placed));
    EXPECT_TRUE(placed == bytes);
}
