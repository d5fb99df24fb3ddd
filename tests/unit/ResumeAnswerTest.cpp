// Answers to a resumed request that must not cost the bytes already there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "GameServer.h"

namespace {

struct ResumeCase {
    const char* name;
    TestHttpResponse firstAnswer;
    // The Range of the attempt after the broken answer.
    const char* nextRange;
};

}  // namespace

// A 206 of other bytes is refused unread, and a body without a length that
// ends early counts as a cut: either way the next attempt resumes after the
// bytes the partial file holds, and the file ends whole.
TEST(UpdateRunResume, BrokenAnswerKeepsThePartialFileAndTheNextAttemptResumes) {
    const std::string bytes = patternBytes(300000, 9);
    std::vector<ResumeCase> cases(2);
    cases[0] = {"206 naming other bytes", {}, "bytes=100000-"};
    cases[0].firstAnswer.status = 206;
    cases[0].firstAnswer.body = bytes.substr(0, 200000);
    cases[0].firstAnswer.extraHeaders = "Content-Range: bytes 0-199999/300000\r\n";
    cases[1] = {"no length, ended early", {}, "bytes=150000-"};
    cases[1].firstAnswer.body = bytes;
    cases[1].firstAnswer.chunked = true;
    cases[1].firstAnswer.trickleChunk = 50000;
    cases[1].firstAnswer.trickleDelayMs = 1;
    cases[1].firstAnswer.cutAfter = 50000;
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameServer g;
        std::vector<GameFile> files = {{"big.pak", bytes}};
        g.publish(files, 2);
        ASSERT_TRUE(writeFileBytes(g.gamePath("big.pak.tarndl"), bytes.substr(0, 100000)));
        g.server.queueResponse("/client/big.pak", c.firstAnswer);
        g.run();

        {
            StateLockHold hold;
            EXPECT_STREQ(L"Update finished (version 2). Have fun!", launcher.statusText);
        }
        std::vector<TestHttpRequest> client;
        for (const TestHttpRequest& request : g.server.requests()) {
            if (request.target == "/client/big.pak") {
                client.push_back(request);
            }
        }
        ASSERT_EQ(2u, client.size());
        EXPECT_EQ("bytes=100000-", client[0].header("Range"));
        EXPECT_EQ(c.nextRange, client[1].header("Range"));
        std::string placed;
        ASSERT_TRUE(readFileBytes(g.gamePath("big.pak"), &placed));
        EXPECT_TRUE(placed == bytes);
        EXPECT_FALSE(fileExists(g.gamePath("big.pak.tarndl")));
    }
}
