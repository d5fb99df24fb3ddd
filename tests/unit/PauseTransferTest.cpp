// A pause in the transport: the request ends at its next read, the call
// waits, and Resume asks for exactly the rest, unseen by the sink; and the
// session's cap and its count of bytes on the wire.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/HttpSession.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

// Keeps what arrives; pauses the run on a given call and resumes it a
// while later from another thread.
struct PausingSink {
    std::string bytes;
    int calls = 0;
    // Counted from 1, since calls is raised before the comparison; 0 means the sink never pauses.
    int pauseOnCall = 0;
    DWORD resumeAfterMs = 300;
    // Borrowed, and used by the resumer thread too. The tests declare the token before the sink,
    // so it is destroyed only after the sink's destructor has joined that thread.
    CancelToken* token = nullptr;
    std::thread resumer;
    // Destroying a std::thread that is still joinable ends the process, so the sink waits for the
    // resume to be done.
    ~PausingSink() {
        if (resumer.joinable()) {
            resumer.join();
        }
    }
};

int pausingSink(const unsigned char* bytes, uint32_t count, void* context) {
    PausingSink* s = (PausingSink*)context;
    s->calls++;
    // Stored before the pause is set, so the bytes of the pausing call count as handed over and
    // the resumed request must start after them.
    s->bytes.append((const char*)bytes, count);
    if (s->calls == s->pauseOnCall) {
        pauseRun(s->token, true);
        CancelToken* token = s->token;
        DWORD wait = s->resumeAfterMs;
        // The resume needs a thread of its own because the transfer's thread is the one that
        // waits. The lambda copies the token pointer and the delay, so it never touches the sink.
        s->resumer = std::thread([token, wait] {
            Sleep(wait);
            pauseRun(token, false);
        });
    }
    return 1;
}

class PauseTransfer : public ::testing::Test {
protected:
    void SetUp() override { resetForTest(); }
    TestHttpServer server;
};

}  // namespace

TEST_F(PauseTransfer, ResumeAsksForTheRestAndTheSinkSeesTheBodyOnce) {
    struct Case {
        const char* what;
        uint64_t first;
        uint64_t last;
        int status;
        const char* secondRange;  // printf format of the resumed Range
    } cases[] = {
        {"a whole file", 0, httpRangeToEnd, 200, "bytes=%llu-"},
        {"a resumed file", 100000, httpRangeToEnd, 206, "bytes=%llu-"},
        {"a pack range", 70000, 900000, 206, "bytes=%llu-900000"},
    };
    std::string body = patternBytes(1 << 20);
    for (const Case& c : cases) {
        // Hides the fixture's server: each case gets an empty request log, so requests 0 and 1 are
        // its first call and its resume.
        TestHttpServer server;
        TestHttpResponse slow;
        slow.body = body;
        // In pieces of 16384 bytes, 1 MiB makes 64 of them, 5 ms apart, or about 320 ms. That
        // leaves most of the body still to come when the second sink call pauses the run.
        slow.trickleChunk = 16384;
        slow.trickleDelayMs = 5;
        server.setResource("/client/a.bin", slow);
        CancelToken token;
        PausingSink sink;
        sink.pauseOnCall = 2;
        sink.token = &token;
        int status = 0;
        std::wstring url = server.url("/client/a.bin");
        // Three ways into the transport: from the start, from an offset to the end, and a closed
        // range. The choice rests on last being httpRangeToEnd and first being 0.
        int result = c.last == httpRangeToEnd && c.first == 0
                         ? httpGet(nullptr, &token, url.c_str(), 0, &status, pausingSink, &sink)
                     : c.last == httpRangeToEnd
                         ? httpGet(nullptr, &token, url.c_str(), c.first, &status, pausingSink,
                                   &sink)
                         : httpGetRange(nullptr, &token, url.c_str(), c.first, c.last, &status,
                                        pausingSink, &sink);
        EXPECT_EQ(1, result) << c.what;
        // The caller keeps the status of its first request: the whole file reports 200 although
        // its second request carries a Range.
        EXPECT_EQ(c.status, status) << c.what;
        // The last byte of a range is inclusive, hence the 1: bytes 70000 to 900000 are 830001
        // bytes.
        uint64_t end = c.last == httpRangeToEnd ? body.size() : c.last + 1;
        EXPECT_TRUE(sink.bytes == body.substr((size_t)c.first, (size_t)(end - c.first))) << c.what;
        ASSERT_TRUE(server.waitIdle());
        std::vector<TestHttpRequest> requests = server.requests();
        ASSERT_EQ(2u, requests.size()) << c.what;
        EXPECT_FALSE(requests[0].bodyComplete) << c.what;
        // The second asks from the first byte the sink has not had.
        std::string second = requests[1].header("Range");
        ASSERT_EQ(0u, second.rfind("bytes=", 0)) << c.what;
        // Skips the six characters of "bytes=" and stops at the dash. The header is then rebuilt
        // from this number and compared whole, which also checks its end: open for the first two
        // cases, 900000 for the pack range.
        uint64_t handed = strtoull(second.c_str() + 6, nullptr, 10);
        char range[64];
        snprintf(range, sizeof range, c.secondRange, (unsigned long long)handed);
        EXPECT_EQ(range, second) << c.what;
        EXPECT_GT(handed, c.first) << c.what;
        EXPECT_LT(handed, end) << c.what;
        // Nothing is fetched twice but what was under way at the pause.
        uint64_t sent = requests[0].bodyBytesSent + requests[1].bodyBytesSent;
        // The 512 KiB allow for what the server had already sent when the first request was ended.
        EXPECT_LE(sent, end - c.first + 512 * 1024) << c.what;
        EXPECT_TRUE(requests[1].bodyComplete) << c.what;
    }
}

TEST_F(PauseTransfer, APausedCallSendsNothingUntilResumedAndACancelEndsTheWait) {
    server.setResource("/client/b.bin", patternBytes(5000));
    CancelToken token;
    pauseRun(&token, true);
    std::string received;
    int status = 0;
    int result = -1;
    std::thread call([&] {
        result = httpGet(nullptr, &token, server.url("/client/b.bin").c_str(), 0, &status,
                         [](const unsigned char* b, uint32_t n, void* to) {
                             ((std::string*)to)->append((const char*)b, n);
                             return 1;
                         },
                         &received);
    });
    // Long enough for an unheld request to reach the server, so a count of 0 shows that the pause
    // comes before the request and not just before the body.
    Sleep(400);
    EXPECT_EQ(0u, server.requestCount()) << "a request while paused";
    ULONGLONG cancelled = GetTickCount64();
    cancelRun(&token);
    // The join must come before result and status are read, since the other thread writes them.
    // Both end at 0: the call failed without having had any response.
    call.join();
    EXPECT_LT(GetTickCount64() - cancelled, 1000u);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, server.requestCount());

    // Texts are never held: the manifest comes while paused.
    CancelToken paused;
    pauseRun(&paused, true);
    server.setResource("/manifest.txt", "text");
    // Called on this thread with nobody to resume it, so a text fetch that honoured the pause
    // would hang here.
    char* text = fetchUrlText(nullptr, &paused, server.url("/manifest.txt").c_str());
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("text", text);
    // The text belongs to the caller and is released with free.
    free(text);
}

TEST_F(PauseTransfer, AResumeThatIsNotTheRestFailsTheTransfer) {
    TestHttpResponse slow;
    slow.body = patternBytes(1 << 20);
    slow.trickleChunk = 16384;
    slow.trickleDelayMs = 5;
    // The queued response answers the first request; the resource set below answers the resumed
    // one.
    server.queueResponse("/client/c.bin", slow);
    TestHttpResponse whole = slow;
    whole.honourRange = false;  // 200 and the whole file again
    server.setResource("/client/c.bin", whole);
    CancelToken token;
    PausingSink sink;
    sink.pauseOnCall = 2;
    sink.resumeAfterMs = 100;
    sink.token = &token;
    int status = 0;
    EXPECT_EQ(0, httpGet(nullptr, &token, server.url("/client/c.bin").c_str(), 0, &status,
                         pausingSink, &sink));
    EXPECT_EQ(200, status);
    // What the sink holds must be a plain prefix of the file. Had the second response been passed
    // on, the file's first bytes would appear again after the point of the pause.
    EXPECT_TRUE(sink.bytes == slow.body.substr(0, sink.bytes.size()));
    EXPECT_LT(sink.bytes.size(), slow.body.size());
}

TEST_F(PauseTransfer, ASessionsCapHoldsItsRequestsTogetherAndItCountsTheirBytes) {
    std::string body = patternBytes(384 * 1024);
    server.setResource("/client/d.bin", body);
    server.setResource("/client/e.bin", body);
    HttpSessionHold http;
    ASSERT_NE(nullptr, http.session);
    capHttpRate(http.session, 256 * 1024);
    ULONGLONG started = GetTickCount64();
    std::string got[2];
    int results[2] = {-1, -1};
    // Both calls use the one session, so they draw on the same cap. Each writes only its own slot
    // of got and results, which needs no lock until the join.
    auto fetch = [&](int i, const char* target) {
        int status = 0;
        results[i] = httpGet(http.session, nullptr, server.url(target).c_str(), 0, &status,
                             [](const unsigned char* b, uint32_t n, void* to) {
                                 ((std::string*)to)->append((const char*)b, n);
                                 return 1;
                             },
                             &got[i]);
    };
    std::thread other(fetch, 1, "/client/e.bin");
    fetch(0, "/client/d.bin");
    other.join();
    ULONGLONG took = GetTickCount64() - started;
    EXPECT_EQ(1, results[0]);
    EXPECT_EQ(1, results[1]);
    EXPECT_TRUE(got[0] == body && got[1] == body);
    // 768 KiB at 256 KiB/s: 3 s, less the first burst (12.8 KiB).
    EXPECT_GE(took, 2800u);
    EXPECT_LE(took, 4500u);
    // Body bytes alone are counted, 2 * 393216 = 786432, without headers.
    EXPECT_EQ(2 * body.size(), httpWireBytes(http.session));

    // Lifted: the same bytes at once.
    capHttpRate(http.session, 0);
    // A rate of 0 means no cap. The byte count is not reset by the change, so it goes on to three
    // bodies.
    started = GetTickCount64();
    got[0].clear();
    fetch(0, "/client/d.bin");
    EXPECT_LT(GetTickCount64() - started, 1500u);
    EXPECT_EQ(3 * body.size(), httpWireBytes(http.session));
}
