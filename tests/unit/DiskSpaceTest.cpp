// Room on the drive for the rest of an update: counted from the listed
// sizes and what the partial files hold, checked before the first request
// and before each file, and a write that the full drive refuses ends the
// run with the same message. Nothing of the player's is deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FailureText.h"
#include "app/LauncherState.h"
#include "net/TextHelpers.h"
#include "update/DiskSpace.h"
#include "GameServer.h"

namespace {

// The free space that the pass is told, one answer per query; the last
// answer repeats.
std::vector<uint64_t> freeAnswers;
size_t freeQueries = 0;

bool scriptedFreeSpace(const wchar_t*, uint64_t* freeBytes) {
    *freeBytes = freeAnswers[freeQueries < freeAnswers.size() ? freeQueries : freeAnswers.size() - 1];
    freeQueries++;
    return true;
}

struct ScriptedFreeSpace {
    explicit ScriptedFreeSpace(std::vector<uint64_t> answers) {
        freeAnswers = answers;
        freeQueries = 0;
        freeSpaceSource = scriptedFreeSpace;
    }
    ~ScriptedFreeSpace() { freeSpaceSource = original; }
    bool (*original)(const wchar_t*, uint64_t*) = freeSpaceSource;
};

std::wstring shortfallText(uint64_t bytes) {
    wchar_t text[600];
    formatDiskShortfall(text, bytes);
    return text;
}

struct DiskSpaceRun : ::testing::Test {
    std::string bytesAt(const std::wstring& path) {
        std::string bytes;
        return readFileBytes(path, &bytes) ? bytes : "(missing)";
    }
    // The game folder on a real small drive, a tmpfs that
    // tests/e2e/small_drive.sh mounts and names in VELMORA_SMALL_DRIVE, with
    // a save of the player's in it; false without the drive.
    bool gameOnSmallDrive(const wchar_t* name, std::wstring* game) {
        wchar_t drive[MAX_PATH] = L"";
        if (!GetEnvironmentVariableW(L"VELMORA_SMALL_DRIVE", drive, MAX_PATH)) {
            return false;
        }
        *game = std::wstring(drive) + L"\\" + name;
        CreateDirectoryW(game->c_str(), nullptr);
        g.gameDir = *game;
        wcscpy(launcher.gameDir, game->c_str());
        EXPECT_TRUE(writeFileBytes(*game + L"\\save.dat", "the player's save"));
        return true;
    }
    GameServer g;
};

const char* const noSmallDrive = "no small drive: tests/e2e/small_drive.sh runs this on a tmpfs";

uint64_t realFreeSpace(const std::wstring& folder) {
    ULARGE_INTEGER available = {};
    GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr);
    return available.QuadPart;
}

}  // namespace

TEST(DiskSpace, CountsWhatEachPartialFileStillLacks) {
    // The texts in use live in the shared record.
    resetForTest();
    struct Case {
        uint64_t listed, partial, toCome;
    };
    const Case cases[] = {
        {1000, 0, 1000},
        {1000, 400, 600},
        {1000, 1000, 0},
        // Larger than listed: deleted before the download, so it holds nothing.
        {1000, 1500, 1000},
        {0, 0, 0},
        {UINT64_MAX, 5, UINT64_MAX - 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.toCome, bytesStillToCome(c.listed, c.partial)) << c.listed << " " << c.partial;
    }
    EXPECT_EQ(7u, addBytes(3, 4));
    EXPECT_EQ(UINT64_MAX, addBytes(UINT64_MAX - 1, 2));
    EXPECT_EQ(L"Not enough disk space: the update needs 1.20 GB more. Free some space and press "
              L"Retry.",
              shortfallText(1288490189));
}

// 4000 bytes of a.pak and 3000 of b.dat to come with 2000 free: nothing is
// requested, the partial file and the old file stay.
TEST_F(DiskSpaceRun, UpdateThatCannotFitFailsBeforeAnyRequest) {
    std::vector<GameFile> files = {{"a.pak", patternBytes(5000, 1)}, {"b.dat", patternBytes(3000, 2)}};
    g.publish(files, 3);
    ASSERT_TRUE(writeFileBytes(g.gamePath("a.pak.tarndl"), files[0].bytes.substr(0, 1000)));
    ASSERT_TRUE(writeFileBytes(g.gamePath("b.dat"), "old"));
    ScriptedFreeSpace space({2000});
    g.run();

    expectRunFailed(shortfallText(5000));
    EXPECT_EQ(L"Not enough disk space: the update needs 4.88 KB more. Free some space and press "
              L"Retry.",
              shortfallText(5000));
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ(files[0].bytes.substr(0, 1000), bytesAt(g.gamePath("a.pak.tarndl")));
    EXPECT_EQ("old", bytesAt(g.gamePath("b.dat")));
    EXPECT_EQ("", g.cacheText());
}

// Room for the whole update at the start, then the drive fills up: the
// second file's check stops the run before its request.
TEST_F(DiskSpaceRun, EachFileIsCheckedAgainBeforeItsRequest) {
    std::vector<GameFile> files = {{"a.dat", patternBytes(3000, 1)}, {"b.dat", patternBytes(3000, 2)}};
    g.publish(files, 3);
    // One at a time, so that the free-space answers come in file order.
    launcher.connections = 1;
    ScriptedFreeSpace space({10000, 10000, 100});
    g.run();

    expectRunFailed(shortfallText(2900));
    EXPECT_EQ((std::vector<std::string>{"/client/a.dat"}), g.clientRequests());
    EXPECT_EQ(files[0].bytes, bytesAt(g.gamePath("a.dat")));
    EXPECT_EQ("(missing)", bytesAt(g.gamePath("b.dat")));
    EXPECT_EQ(g.expectedCacheLine(files[0]), g.cacheText());
}

// On the small drive, a listed file larger than the drive: the real free
// space decides before any request, and the player's file stays.
TEST_F(DiskSpaceRun, SmallDriveRefusesAFileLargerThanItself) {
    std::wstring game;
    if (!gameOnSmallDrive(L"refused", &game)) {
        GTEST_SKIP() << noSmallDrive;
    }
    std::vector<GameFile> files = {{"big.pak", patternBytes(4 * 1048576, 1)}};
    g.publish(files, 3);
    uint64_t freeBefore = realFreeSpace(game);
    ASSERT_LT(freeBefore, files[0].bytes.size());
    g.run();

    expectRunFailed(shortfallText(files[0].bytes.size() - freeBefore));
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ("the player's save", bytesAt(game + L"\\save.dat"));
    EXPECT_EQ("(missing)", bytesAt(game + L"\\big.pak"));
}

// On the small drive, with the free-space query fooled into room: the
// writes themselves fail for the full drive. The run ends at once (one
// request, no retries) with the same message, and the partial file keeps
// what fitted.
TEST_F(DiskSpaceRun, SmallDriveWriteThatDoesNotFitEndsTheRun) {
    std::wstring game;
    if (!gameOnSmallDrive(L"filled", &game)) {
        GTEST_SKIP() << noSmallDrive;
    }
    std::vector<GameFile> files = {{"big.pak", patternBytes(4 * 1048576, 2)}};
    g.publish(files, 3);
    ScriptedFreeSpace space({(uint64_t)1 << 40});
    g.run();

    std::string partial = bytesAt(game + L"\\big.pak.tarndl");
    ASSERT_NE("(missing)", partial);
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), files[0].bytes.size());
    EXPECT_TRUE(partial == files[0].bytes.substr(0, partial.size()));
    expectRunFailed(shortfallText(files[0].bytes.size() - partial.size()));
    EXPECT_EQ(1u, g.clientRequests().size());
    EXPECT_EQ("the player's save", bytesAt(game + L"\\save.dat"));
    EXPECT_EQ("(missing)", bytesAt(game + L"\\big.pak"));
}
