// Partial files of paths the manifest no longer lists are deleted by a run
// that may download; everything else in the folder stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/WindowProgress.h"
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

// A folder the next manifest drops as a whole is still looked into where
// the launcher began a partial file: its partial files go, what else it
// holds stays, and a link put in its place is not followed.
TEST(UpdateRunOrphans, PartialFilesInADroppedFolderAreDeleted) {
    struct Case {
        const char* name;
        bool linkInstead;  // the dropped folder is made a link to another one
    } cases[] = {{"plain", false}, {"link", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameServer g;
        const std::string big = patternBytes(300000, 12);
        g.publish({{"old/a.pak", big}, {"top.txt", "top\n"}}, 1);
        // Each attempt breaks off early: the partial file stays.
        TestHttpResponse cut;
        cut.body = big;
        cut.cutAfter = 1000;
        g.server.setResource("/client/old/a.pak", cut);
        RunOutcome first = g.runWith(windowProgressWithoutPictures(), {OrdinaryRun, nullptr});
        EXPECT_NE(RunUpdated, first.result);
        ASSERT_TRUE(fileExists(g.gamePath("old/a.pak.tarndl")));
        ASSERT_TRUE(writeFileBytes(g.gamePath("old/b.pak.tarndl"), "left over"));
        ASSERT_TRUE(writeFileBytes(g.gamePath("old/notes.txt"), "kept"));
        TempFolder elsewhere;
        if (c.linkInstead) {
            ASSERT_TRUE(writeFileBytes(elsewhere.file(L"a.pak.tarndl"), "not the game's"));
            deleteTree(g.gamePath("old"));
            if (!makeFolderLink(g.gamePath("old"), elsewhere.path)) {
                GTEST_SKIP() << "symbolic links cannot be made here";
            }
        }

        g.publish({{"top.txt", "top\n"}}, 2);
        g.renewToken();
        RunOutcome next = g.runWith(windowProgressWithoutPictures(), {OrdinaryRun, nullptr});
        EXPECT_EQ(RunUpToDate, next.result);

        if (c.linkInstead) {
            EXPECT_TRUE(fileExists(elsewhere.file(L"a.pak.tarndl")));
            continue;
        }
        EXPECT_FALSE(fileExists(g.gamePath("old/a.pak.tarndl")));
        EXPECT_FALSE(fileExists(g.gamePath("old/b.pak.tarndl")));
        EXPECT_TRUE(fileExists(g.gamePath("old/notes.txt")));
    }
}

// The note of folders leads nowhere outside the game folder, whatever it
// says.
TEST(UpdateRunOrphans, NotedFoldersOutsideTheGameFolderAreNotLookedInto) {
    GameServer g;
    g.publish({{"top.txt", "top\n"}}, 1);
    TempFolder other;  // beside the game folder
    std::wstring outside = other.file(L"a.pak.tarndl");
    ASSERT_TRUE(writeFileBytes(outside, "not the game's"));
    std::string name = narrow(other.path.substr(other.path.rfind(L'\\') + 1));
    CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(g.appData.file(stateFileName(g.gameDir, L"prt")),
                               "..\\" + name + "\n../" + name + "\n" + narrow(other.path) +
                                   "\n\\" + name + "\n"));
    g.run();
    EXPECT_TRUE(fileExists(outside));
}
