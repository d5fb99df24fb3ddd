// A transfer ends when its server sends too little too slowly, and a text
// when it has not come whole by its deadline; a slow but steady server is
// still read to the end. The pace is shortened from its minutes to seconds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "update/RunContext.h"
#include "update/RunText.h"
#include "GameServer.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

int keepSink(const unsigned char* bytes, uint32_t count, void* context) {
    ((std::string*)context)->append((const char*)bytes, count);
    return 1;
}

struct TransferPaceTest : ::testing::Test {
    void SetUp() override {
        resetForTest();
        saved = transferPace;
        transferPace.windowMs = 1000;
        transferPace.windowMinBytes = 1000;
        transferPace.textDeadlineMs = 2000;
    }
    void TearDown() override { transferPace = saved; }
    TransferPace saved;
};

// body sent in pieces of `piece` bytes, `delayMs` apart.
TestHttpResponse trickled(size_t size, size_t piece, DWORD delayMs) {
    TestHttpResponse response;
    response.body = std::string(size, 'v');
    response.trickleChunk = piece;
    response.trickleDelayMs = delayMs;
    return response;
}

}  // namespace

TEST_F(TransferPaceTest, TooFewBytesInAWindowFailLikeACutConnection) {
    const struct {
        const char* name;
        TestHttpResponse response;
        bool completes;
        DWORD atMostMs;
    } cases[] = {
        // 100 bytes would take 30 s: ended after the first window.
        {"a byte every 300 ms", trickled(100, 1, 300), false, 2500},
        // 8,000 bytes a second against a floor of 1,000 a second: three
        // windows and done.
        {"400 bytes every 50 ms", trickled(24000, 400, 50), true, 8000},
    };
    TestHttpServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResource("/client/game.pak", c.response);
        std::string received;
        int status = 0;
        ULONGLONG started = GetTickCount64();
        int result = httpGet(server.url("/client/game.pak").c_str(), 0, &status, keepSink,
                             &received);
        ULONGLONG took = GetTickCount64() - started;
        EXPECT_EQ(c.completes ? 1 : 0, result);
        EXPECT_EQ(200, status);
        EXPECT_EQ(c.completes, received == c.response.body);
        EXPECT_LT(took, c.atMostMs);
    }
}

TEST_F(TransferPaceTest, TextNotWholeByItsDeadlineIsNull) {
    const struct {
        const char* name;
        TestHttpResponse response;
        bool arrives;
    } cases[] = {
        // Steady above the floor, but 3 s long against a deadline of 2 s.
        {"past the deadline", trickled(24000, 400, 50), false},
        {"within the deadline", trickled(8000, 400, 50), true},
    };
    TestHttpServer server;
    std::wstring base = server.baseUrl();
    RunContext run = {};
    run.baseUrl = base.c_str();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResource("/manifest.txt", c.response);
        ULONGLONG started = GetTickCount64();
        char* text = fetchText(run, L"manifest.txt");
        ULONGLONG took = GetTickCount64() - started;
        EXPECT_EQ(c.arrives, text != nullptr);
        EXPECT_TRUE(!text || c.response.body == text);
        EXPECT_LT(took, 2700u);
        free(text);
    }
}

// The attempt that slowed to a trickle ends like a cut connection: the
// bytes it got stay, and the next attempt asks for the rest.
TEST_F(TransferPaceTest, TrickleEndsTheAttemptAndTheNextResumes) {
    GameServer g;
    std::vector<GameFile> files = {{"data.pak", patternBytes(300000, 6)}};
    g.publish(files, 2);
    TestHttpResponse slow = trickled(0, 20, 300);
    slow.body = files[0].bytes;
    g.server.queueResponse("/client/data.pak", slow);
    ULONGLONG started = GetTickCount64();
    g.run();
    EXPECT_LT(GetTickCount64() - started, 10000u);

    std::string bytes;
    EXPECT_TRUE(readFileBytes(g.gamePath("data.pak"), &bytes) && bytes == files[0].bytes);
    std::vector<std::string> ranges;
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == "/client/data.pak") {
            ranges.push_back(request.header("Range"));
        }
    }
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ("", ranges[0]);
    EXPECT_EQ(0u, ranges[1].find("bytes="));
    EXPECT_NE("bytes=0-", ranges[1]);
}
