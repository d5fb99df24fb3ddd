// Partial files of paths the manifest no longer lists are deleted by a run
// that may download; everything else in the folder stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"

namespace {

struct Leftover {
    const char* path;
    bool staysAfterUpdate;
};

// Listed partial files are resumed; orphans beside them, at the top and in
// the folders the manifest names are gone; what is not a partial
// file stays. A check-only run deletes nothing.
const Leftover leftovers[] = {
    {"data/dropped.pak.tarndl", false},
    {"dropped.bin.tarndl", false},
    {"data/notes.txt", true},
    {"data/notes.tarndl.txt", true},
    {"data/dropped.pak.TARNDL.bak", true},
};

}  // namespace

TEST(UpdateRunOrphans, OnlyPartialFilesOfUnlistedPathsAreDeleted) {
    const std::string big = patternBytes(300000, 11);
    for (RunKind kind : {CheckOnlyRun, OrdinaryRun}) {
        SCOPED_TRACE(kind == CheckOnlyRun ? "check only" : "ordinary");
        GameServer g;
        std::vector<GameFile> files = {{"data/kept.pak", big}, {"top.txt", "top\n"}};
        g.publish(files, 2);
        CreateDirectoryW(g.gamePath("data").c_str(), nullptr);
        CreateDirectoryW(g.gamePath("data/folder.tarndl").c_str(), nullptr);
        ASSERT_TRUE(writeFileBytes(g.gamePath("data/kept.pak.tarndl"), big.substr(0, 100000)));
        for (const Leftover& leftover : leftovers) {
            ASSERT_TRUE(writeFileBytes(g.gamePath(leftover.path), "left over"));
        }
        g.run(kind);

        for (const Leftover& leftover : leftovers) {
            EXPECT_EQ(kind == CheckOnlyRun || leftover.staysAfterUpdate,
                      fileExists(g.gamePath(leftover.path)))
                << leftover.path;
        }
        DWORD folder = GetFileAttributesW(g.gamePath("data/folder.tarndl").c_str());
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, folder);
        if (kind == CheckOnlyRun) {
            EXPECT_TRUE(fileExists(g.gamePath("data/kept.pak.tarndl")));
            continue;
        }
        std::string placed;
        ASSERT_TRUE(readFileBytes(g.gamePath("data/kept.pak"), &placed));
        EXPECT_TRUE(placed == big);
        bool resumed = false;
        for (const TestHttpRequest& request : g.server.requests()) {
            resumed = resumed || (request.target == "/client/data/kept.pak" &&
                                  request.header("Range") == "bytes=100000-");
        }
        EXPECT_TRUE(resumed);
    }
}
