// The Repair control's run against a loopback server: a file damaged in
// place, with its size and write time kept, is fetched again by Repair and
// by no ordinary run; a whole folder is left as an ordinary run leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "ui/Actions.h"
#include "GameServer.h"

namespace {

struct RepairRun : ::testing::Test {
    // Overwrites the file's first bytes and puts its write time back.
    void damageInPlace(const std::string& path) {
        std::wstring local = g.gamePath(path);
        WIN32_FILE_ATTRIBUTE_DATA before;
        ASSERT_TRUE(GetFileAttributesExW(local.c_str(), GetFileExInfoStandard, &before));
        ScopedHandle file(CreateFileW(local.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.handle, "damaged by a disk error", 23, &written, nullptr));
        ASSERT_TRUE(SetFileTime(file.handle, nullptr, nullptr, &before.ftLastWriteTime));
    }
    // What the click on Repair does, then the end of the run it started.
    void repairThroughTheControl() {
        ASSERT_EQ(Ready, loadPhase());
        runRegionAction(nullptr, HitRepair);
        ULONGLONG deadline = GetTickCount64() + 20000;
        while ((loadPhase() != Ready && loadPhase() != Failed) || launcher.runStarting != 0) {
            ASSERT_LT(GetTickCount64(), deadline) << "the repair run did not end";
            Sleep(5);
        }
        // Its artwork loader is done with the server before the next step.
        Sleep(300);
        g.server.waitIdle();
    }
    std::vector<std::string> clientRequestsSince(size_t from) {
        std::vector<std::string> all = g.clientRequests();
        return std::vector<std::string>(all.begin() + (ptrdiff_t)from, all.end());
    }
    GameServer g;
};

}  // namespace

TEST_F(RepairRun, OnlyRepairFindsAFileDamagedUnderItsSizeAndTime) {
    std::vector<GameFile> files = {{"data/a.pak", patternBytes(300000, 1)},
                                   {"b.dat", patternBytes(5000, 2)}};
    g.publish(files, 3);
    g.run();
    damageInPlace("data/a.pak");

    size_t before = g.clientRequests().size();
    g.run();
    EXPECT_EQ(before, g.clientRequests().size()) << "an ordinary run fetched something";
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("data/a.pak"), &bytes));
    EXPECT_FALSE(bytes == files[0].bytes);

    repairThroughTheControl();
    EXPECT_EQ(std::vector<std::string>{"/client/data/a.pak"}, clientRequestsSince(before));
    EXPECT_EQ(L"Update finished (version 3). Have fun!", statusNow());
    for (const GameFile& file : files) {
        ASSERT_TRUE(readFileBytes(g.gamePath(file.path), &bytes));
        EXPECT_TRUE(bytes == file.bytes) << file.path;
        EXPECT_FALSE(fileExists(g.gamePath(file.path + ".tarndl"))) << file.path;
    }
    EXPECT_EQ(g.expectedCacheLine(files[0]) + g.expectedCacheLine(files[1]), g.cacheText());

    // Whole again: neither kind of run fetches anything more.
    before = g.clientRequests().size();
    g.run();
    repairThroughTheControl();
    EXPECT_EQ(before, g.clientRequests().size());
    EXPECT_EQ(L"Your game is up to date (version 3).", statusNow());
}

TEST_F(RepairRun, AWholeFolderKeepsEveryFileItsTimeAndWhatTheManifestDoesNotList) {
    std::vector<GameFile> files = {{"data/a.pak", patternBytes(70000, 4)}, {"c.cfg", "x=1\n"}};
    g.publish(files, 5);
    g.run();
    ASSERT_TRUE(writeFileBytes(g.gamePath("player.sav"), "mine"));
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExW(g.gamePath("data/a.pak").c_str(), GetFileExInfoStandard,
                                     &before));
    std::string cache = g.cacheText();

    size_t requests = g.clientRequests().size();
    repairThroughTheControl();
    EXPECT_EQ(requests, g.clientRequests().size());
    WIN32_FILE_ATTRIBUTE_DATA after;
    ASSERT_TRUE(GetFileAttributesExW(g.gamePath("data/a.pak").c_str(), GetFileExInfoStandard,
                                     &after));
    EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("player.sav"), &bytes));
    EXPECT_EQ("mine", bytes);
    EXPECT_EQ(cache, g.cacheText());
}

TEST_F(RepairRun, TheControlActsOnlyAfterAFinishedOrFailedRun) {
    for (UpdatePhase phase : {Working, Restarting}) {
        storePhase(phase);
        EXPECT_FALSE(repairGame()) << phase;
        EXPECT_EQ(0, launcher.runStarting) << phase;
    }
    EXPECT_TRUE(g.server.waitIdle());
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ(0u, g.server.requestCount());
}
