// Whole runs against a server whose manifest says its files are also under
// objects/: whole files and their resumes come from there, so a cache that
// still holds client/ copies of an earlier release changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameServer.h"
#include "app/LauncherState.h"

// The edge keeps release 1's client/ copies (as a CDN ignoring no-cache
// does) while the manifest is release 2's: the run still ends on release 2
// with no Retry, asking nothing under client/.
TEST(ImmutableObjects, StaleClientCopiesAtTheEdgeDoNotMatter) {
    GameServer g;
    std::vector<GameFile> first = {{"duskgame.exe", patternBytes(70000, 1)},
                                   {"data/a b.pak", patternBytes(300000, 2)},
                                   {"same.txt", "unchanged\n"}};
    g.publish(first, 1, true);
    g.run();
    EXPECT_EQ(Ready, loadPhase());
    expectFolderHolds(g, first);
    EXPECT_TRUE(g.clientRequests().empty());

    std::vector<GameFile> second = {{"duskgame.exe", patternBytes(70000, 11)},
                                    {"data/a b.pak", patternBytes(300001, 12)},
                                    {"same.txt", "unchanged\n"}};
    g.publish(second, 2, true);
    for (const GameFile& file : first) {
        g.server.setResource(clientTarget(file.path), file.bytes);  // stale
    }
    g.run();
    EXPECT_EQ(Ready, loadPhase());
    expectFolderHolds(g, second);
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ(1u, requestsFor(g, objectTarget(second[1].bytes)).size());
}

TEST(ImmutableObjects, PartialFileIsResumedFromItsObject) {
    GameServer g;
    std::vector<GameFile> files = {{"data/big.pak", patternBytes(300000, 7)}};
    g.publish(files, 2, true);
    CreateDirectoryW(g.gamePath("data").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(g.gamePath("data/big.pak.tarndl"), files[0].bytes.substr(0, 100000)));
    g.run();

    EXPECT_EQ(Ready, loadPhase());
    std::vector<TestHttpRequest> object = requestsFor(g, objectTarget(files[0].bytes));
    ASSERT_EQ(1u, object.size());
    EXPECT_EQ("bytes=100000-", object[0].header("Range"));
    EXPECT_EQ(206, object[0].status);
    EXPECT_EQ(200000u, object[0].bodyBytesSent);
    EXPECT_TRUE(g.clientRequests().empty());
    expectFolderHolds(g, files);
}
