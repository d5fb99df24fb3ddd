/*
 * Runs the HTTP transfer functions against a loopback server scripted by the test, and calls the
 * Content-Range and request header helpers directly. A transfer test registers or queues a
 * response, calls httpGet, httpGetRange or fetchText, then compares what the sink kept with what
 * the server logged. The return value and the status are separate answers: a complete exchange
 * with a 404 returns 1, while a 200 whose body is cut returns 0. The fixture resets the shared
 * launcher state before each of its tests and has a server of its own, so request counts start at
 * zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "update/RunContext.h"
#include "update/RunText.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

// Sink that keeps what arrives and can stop or refuse on a given call.
struct Recorder {
    std::string bytes;
    int calls = 0;
    uint32_t largest = 0;
    // Starts at the largest value so that the first chunk replaces it. It stays there if the sink
    // is never called, so a lower bound on it proves something only together with a check of the
    // bytes.
    uint32_t smallest = 0xFFFFFFFF;
    // Calls are counted from 1, so 0 matches no call and means that the sink never stops the
    // transfer. The same holds for refuseOnCall.
    int stopOnCall = 0;
    int refuseOnCall = 0;
    CancelToken* cancel = nullptr;  // what stopOnCall cancels
};

// Returns 1 to go on and 0 to refuse. The chunk is counted and kept before either decision, so the
// call that stops or refuses is part of the totals.
int recordingSink(const unsigned char* bytes, uint32_t count, void* context) {
    Recorder* r = (Recorder*)context;
    r->calls++;
    r->bytes.append((const char*)bytes, count);
    r->largest = count > r->largest ? count : r->largest;
    r->smallest = count < r->smallest ? count : r->smallest;
    // A stop only cancels the token and the sink still returns 1. The transfer has to notice the
    // token by itself, which keeps this path apart from a refusal.
    if (r->calls == r->stopOnCall) {
        cancelRun(r->cancel);
    }
    return r->calls == r->refuseOnCall ? 0 : 1;
}

// The request lines that the transfer chose, leaving out the ones WinHTTP
// adds by itself.
std::vector<std::string> extraHeaderLines(const TestHttpRequest& request) {
    std::vector<std::string> extra;
    for (const std::string& line : request.headerLines()) {
        // The compared length takes in the colon, so only the full header name matches, in upper
        // or lower case.
        if (_strnicmp(line.c_str(), "Host:", 5) != 0 &&
            _strnicmp(line.c_str(), "User-Agent:", 11) != 0 &&
            _strnicmp(line.c_str(), "Connection:", 11) != 0) {
            extra.push_back(line);
        }
    }
    return extra;
}

// No HTTP status has this value, so a test can tell a status that was never written from one that
// was set to 0.
const int Untouched = -12345;

class HttpGetTest : public ::testing::Test {
protected:
    // The reset comes before the copy, so nothing it does to the launcher state can undo the base
    // URL.
    void SetUp() override {
        resetForTest();
        copyWide(launcher.baseUrl, 1024, server.baseUrl().c_str());
    }
    TestHttpServer server;
};

}  // namespace

TEST_F(HttpGetTest, SendsCacheControlAlwaysAndAnOpenEndedRangeWhenResuming) {
    // The five odd bytes keep the size off a multiple of 65536. From offset 1048576 there are
    // 1048581 bytes left, which take at least 17 sink calls, the last of them not full.
    const std::string body = patternBytes(2 * 1048576 + 5);
    server.setResource("/client/data.pak", body);
    struct Case {
        uint64_t offset;
        int status;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {0, 200, {"Cache-Control: no-cache"}},
        {1048576, 206, {"Cache-Control: no-cache", "Range: bytes=1048576-"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        int status = 0;
        EXPECT_EQ(1, httpGet(server.url("/client/data.pak").c_str(), c.offset, &status,
                             recordingSink, &r));
        EXPECT_EQ(c.status, status);
        EXPECT_TRUE(r.bytes == body.substr((size_t)c.offset)) << c.offset;
        // A sink can count on chunks of 1 to 65536 bytes. The end of the body is not passed on as
        // an empty chunk.
        EXPECT_LE(r.largest, 65536u);
        EXPECT_GE(r.smallest, 1u);

        TestHttpRequest request = server.requests().back();
        EXPECT_EQ("GET", request.method);
        EXPECT_EQ("/client/data.pak", request.target);
        EXPECT_EQ("OrlenQuillon-Velmora/1.0", request.header("User-Agent"));
        // The whole list is compared, so an added header, a missing one or another order fails
        // too.
        EXPECT_EQ(c.headers, extraHeaderLines(request)) << request.rawHeaders;
    }
    EXPECT_EQ(2u, server.requestCount());
}

TEST_F(HttpGetTest, ErrorStatusIsAResponseWhoseBodyIsNeverRead) {
    for (int code : {404, 416, 500}) {
        TestHttpResponse response;
        response.status = code;
        response.body = "<html>error page</html>";
        server.queueResponse("/missing.txt", response);
    }
    // The answers queued for one path are used up in the order they were queued, so this loop must
    // run through the same codes in the same order.
    for (int code : {404, 416, 500}) {
        Recorder r;
        int status = 0;
        // An error status still returns 1, because the server did answer. A caller that looks only
        // at the return value would take a 404 for a finished download.
        EXPECT_EQ(1, httpGet(server.url("/missing.txt").c_str(), 0, &status, recordingSink, &r));
        EXPECT_EQ(code, status);
        EXPECT_EQ(0, r.calls) << code;
    }
    // A range past the end, from a server that honours ranges.
    server.setResource("/short.bin", "0123456789");
    // The ten bytes have offsets 0 to 9, so 10 is the first offset past the end, the one a resume
    // would ask for when the file is already complete.
    Recorder r;
    int status = 0;
    EXPECT_EQ(1, httpGet(server.url("/short.bin").c_str(), 10, &status, recordingSink, &r));
    EXPECT_EQ(416, status);
    EXPECT_EQ(0, r.calls);
}

TEST_F(HttpGetTest, EmptyBodyCompletesWithoutSinkCall) {
    server.setResource("/launcher/news.txt", "");
    TransferBuffer body = {};
    int status = 0;
    EXPECT_EQ(1, httpGet(server.url("/launcher/news.txt").c_str(), 0, &status, memorySink, &body));
    EXPECT_EQ(200, status);
    // Without a sink call the zeroed buffer stays as it was. Null data after a return of 1
    // therefore means an empty body and not a failure.
    EXPECT_EQ(nullptr, body.data);
    EXPECT_EQ(0u, body.size);
    EXPECT_EQ(0u, body.capacity);
}

TEST_F(HttpGetTest, ServerIgnoringRangeSendsWholeBodyWith200) {
    const std::string body = patternBytes(300000);
    TestHttpResponse response;
    response.body = body;
    response.honourRange = false;
    server.setResource("/client/a.bin", response);
    Recorder r;
    int status = 0;
    EXPECT_EQ(1, httpGet(server.url("/client/a.bin").c_str(), 1000, &status, recordingSink, &r));
    // The 200 is the only sign that the bytes start at 0 and not at 1000. A caller that resumes
    // must check it before it appends, or the file would hold its first 1000 bytes twice.
    EXPECT_EQ(200, status);
    EXPECT_TRUE(r.bytes == body);
    EXPECT_EQ("bytes=1000-", server.requests().back().header("Range"));
}

TEST_F(HttpGetTest, ClosedRangeTakesOnlyA206OfExactlyThoseBytes) {
    // The pack is far larger than the 5000 bytes asked for, so the count of bytes sent can show
    // that the transfer did not read an unwanted body to its end.
    const std::string pack = patternBytes(32 * 1048576, 5);
    struct Case {
        const char* name;
        TestHttpResponse answer;
        int result;
        int status;
        bool bodyRead;
    };
    std::vector<Case> cases(4);
    cases[0] = {"honoured", {}, 1, 206, true};
    cases[0].answer.body = pack;
    // The whole 32 MiB would come with a 200: it is left unread.
    cases[1] = {"range ignored", {}, 1, 200, false};
    cases[1].answer.body = pack;
    cases[1].answer.honourRange = false;
    // The status looks right but the header names bytes 1000 to 6000 where 2000 to 6999 were asked
    // for. Accepting it would put bytes in the wrong place, so the call returns 0 before the sink
    // sees any.
    cases[2] = {"206 of other bytes", {}, 0, 206, false};
    cases[2].answer.status = 206;
    cases[2].answer.body = pack.substr(1000, 5001);
    cases[2].answer.extraHeaders = "Content-Range: bytes 1000-6000/33554432\r\n";
    // The body holds the right 5000 bytes, yet it is refused: without a Content-Range nothing in
    // the answer tells which bytes they are.
    cases[3] = {"206 without Content-Range", {}, 0, 206, false};
    cases[3].answer.status = 206;
    cases[3].answer.body = pack.substr(2000, 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResource("/chunks/packs/p.pack", c.answer);
        Recorder r;
        int status = 0;
        EXPECT_EQ(c.result,
                  httpGetRange(nullptr, nullptr, server.url("/chunks/packs/p.pack").c_str(), 2000,
                               6999, &status, recordingSink, &r));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.bodyRead, r.calls > 0);
        if (c.bodyRead) {
            EXPECT_TRUE(r.bytes == pack.substr(2000, 5000));
        }
        // The server may still be sending when the client has given up. The logged byte count is
        // read only after its connections have come to rest.
        ASSERT_TRUE(server.waitIdle());
        TestHttpRequest request = server.requests().back();
        EXPECT_EQ((std::vector<std::string>{"Cache-Control: no-cache", "Range: bytes=2000-6999"}),
                  extraHeaderLines(request));
        EXPECT_LT(request.bodyBytesSent, pack.size());
    }
}

TEST(ContentRange, NamesExactlyTheBytesAsked) {
    struct Case {
        const wchar_t* value;
        bool matches;
    };
    // Bytes 100 to 199 are asked for. A total of 200 is the smallest that can hold byte 199, so
    // 200 matches and 199 does not; a star leaves the total open. The value must match to its last
    // character, so even a trailing space is refused, and so is a number too large for 64 bits.
    const Case cases[] = {
        {L"bytes 100-199/1000", true},
        {L"bytes 100-199/*", true},
        {L"bytes 100-199/200", true},
        {L"bytes 100-199/199", false},
        {L"bytes 100-198/1000", false},
        {L"bytes 101-199/1000", false},
        {L"bytes 100-199", false},
        {L"bytes 100-199/1000 ", false},
        {L"bytes 100-199/*x", false},
        {L"bytes */1000", false},
        {L"bytes -100-199/1000", false},
        {L"octets 100-199/1000", false},
        {L"bytes 100-99999999999999999999999/1000", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, contentRangeIs(c.value, 100, 199)) << narrow(c.value);
    }
}

// Every number that fits 64 bits is read, the largest too; one past is not.
TEST(ContentRange, ReadsEveryNumberThatFits64Bits) {
    // The values lie on both sides of the overflow limit. With 1844674407370955161 read so far,
    // one more digit fits up to 5, giving 18446744073709551615, and 6 is one too many. With a
    // prefix ending in 162, as in the case ending in 620, multiplying by ten already overflows,
    // whatever digit follows.
    const struct {
        const wchar_t* text;
        bool read;
        uint64_t value;
    } cases[] = {
        {L"18446744073709551615", true, UINT64_MAX},
        {L"18446744073709551610", true, UINT64_MAX - 5},
        {L"18446744073709551609", true, UINT64_MAX - 6},
        {L"18446744073709551616", false, 0},
        {L"18446744073709551620", false, 0},
        {L"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        const wchar_t* p = c.text;
        uint64_t value = 0;
        EXPECT_EQ(c.read, takeDecimal(p, &value)) << narrow(c.text);
        if (c.read) {
            EXPECT_EQ(c.value, value) << narrow(c.text);
            // The call moves the pointer past the digits it read, so it must now stand on the
            // terminator. The Content-Range value has several numbers in a row and each must end
            // where the next separator begins.
            EXPECT_EQ(0, *p) << narrow(c.text);
        }
    }
    // The last byte is one less than the total, so a total of 2^64 - 1 goes with a last byte of
    // 2^64 - 2. The closed and the open form must both get there without wrapping around.
    EXPECT_TRUE(contentRangeIs(L"bytes 0-18446744073709551614/18446744073709551615", 0,
                               UINT64_MAX - 1));
    EXPECT_TRUE(contentRangeIs(L"bytes 5-18446744073709551614/18446744073709551615", 5,
                               httpRangeToEnd));
}

// A resume asks for everything from its offset: the answer must start
// there and run to the last byte.
TEST(ContentRange, OpenRangeRunsFromTheOffsetToTheLastByte) {
    struct Case {
        const wchar_t* value;
        bool matches;
    };
    // With a total of 1000 the last byte has to be 999: 998 leaves one out and 1000 does not
    // exist. With a star the end cannot be checked against a total, so 5000 is accepted, but 99
    // lies before the start and is refused.
    const Case cases[] = {
        {L"bytes 100-999/1000", true},
        {L"bytes 100-5000/*", true},
        {L"bytes 100-998/1000", false},
        {L"bytes 100-1000/1000", false},
        {L"bytes 0-999/1000", false},
        {L"bytes 101-999/1000", false},
        {L"bytes 100-99/*", false},
        {L"bytes */1000", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, contentRangeIs(c.value, 100, httpRangeToEnd)) << narrow(c.value);
    }
}

TEST_F(HttpGetTest, BodyWithoutContentLengthEndsWithTheStream) {
    const std::string body = patternBytes(300000);
    TestHttpResponse response;
    response.body = body;
    // No length is announced, so the end of the stream is the only sign that the body is complete.
    // The check that catches cut bodies must not fail this one.
    response.chunked = true;
    // The 300000 bytes go out as four pieces of 70000 and one of 20000, so the server's pieces do
    // not line up with reads of at most 65536 bytes.
    response.trickleChunk = 70000;
    response.trickleDelayMs = 1;
    server.setResource("/launcher/news.txt", response);
    Recorder r;
    int status = 0;
    EXPECT_EQ(1, httpGet(server.url("/launcher/news.txt").c_str(), 0, &status, recordingSink,
                         &r));
    EXPECT_EQ(200, status);
    EXPECT_TRUE(r.bytes == body);
}

// WinHTTP ends the body quietly when the server closes early; the transfer
// must still fail.
TEST_F(HttpGetTest, CutBodyFailsWithStatusAlreadySet) {
    const std::string body = patternBytes(500000);
    struct Case {
        uint64_t offset;
        int64_t cutAfter;
        bool reset;
        int status;
    };
    // A cut after 0 bytes sends the headers and no body. The last case cuts a resumed transfer,
    // whose status is 206.
    const Case cases[] = {
        {0, 0, false, 200},
        {0, 200000, false, 200},
        {0, 200000, true, 200},
        {1000, 100000, false, 206},
    };
    for (const Case& c : cases) {
        TestHttpResponse response;
        response.body = body;
        response.cutAfter = c.cutAfter;
        response.resetOnCut = c.reset;
        server.setResource("/client/cut.bin", response);
        Recorder r;
        int status = 0;
        EXPECT_EQ(0, httpGet(server.url("/client/cut.bin").c_str(), c.offset, &status,
                             recordingSink, &r))
            << c.cutAfter << (c.reset ? " reset" : "");
        EXPECT_EQ(c.status, status);
        // A cut may lose bytes that were already sent, so only an upper limit holds for the
        // amount. What did arrive must be the right bytes from the offset on, or a partial file
        // could not be resumed from it.
        EXPECT_LE(r.bytes.size(), (size_t)c.cutAfter);
        EXPECT_TRUE(r.bytes == body.substr((size_t)c.offset, r.bytes.size()));
    }
}

TEST_F(HttpGetTest, StopEndsTransferBeforeTheNextRead) {
    TestHttpResponse response;
    // Sixteen pieces with a pause of 10 ms between them keep the body on its way while the sink
    // cancels, so a stop on call 1 or 3 comes well before the end.
    response.body = patternBytes(16 * 65536);
    response.trickleChunk = 65536;
    response.trickleDelayMs = 10;
    server.setResource("/client/slow.bin", response);
    struct Case {
        bool stopBeforeCall;
        int stopOnCall;
        int calls;
    };
    // A stop before the call does not prevent the request: it is seen only
    // once the body is about to be read.
    const Case cases[] = {{false, 1, 1}, {false, 3, 3}, {true, 0, 0}};
    for (const Case& c : cases) {
        resetForTest();
        CancelToken cancel;
        if (c.stopBeforeCall) {
            cancelRun(&cancel);
        }
        Recorder r;
        r.stopOnCall = c.stopOnCall;
        r.cancel = &cancel;
        int status = 0;
        EXPECT_EQ(0, httpGet(nullptr, &cancel, server.url("/client/slow.bin").c_str(), 0, &status,
                             recordingSink, &r));
        // The status is 200 even for a run cancelled before the call, so a status alone does not
        // prove that a body arrived.
        EXPECT_EQ(200, status);
        // The token is looked at before each read: a stop during call 3 lets that call finish and
        // no fourth one follows.
        EXPECT_EQ(c.calls, r.calls);
    }
    ASSERT_TRUE(server.waitIdle());
    for (const TestHttpRequest& request : server.requests()) {
        EXPECT_FALSE(request.bodyComplete);
    }
}

TEST_F(HttpGetTest, SinkRefusalEndsTransfer) {
    server.setResource("/client/big.bin", patternBytes(1048576));
    Recorder r;
    // At 65536 bytes a call at most, 1 MiB needs 16 calls or more. A count of 1 shows that the
    // refusal ended the transfer at once.
    r.refuseOnCall = 1;
    int status = 0;
    EXPECT_EQ(0, httpGet(server.url("/client/big.bin").c_str(), 0, &status, recordingSink, &r));
    EXPECT_EQ(200, status);
    EXPECT_EQ(1, r.calls);
}

TEST_F(HttpGetTest, NoResponseLeavesStatusUntouched) {
    wchar_t refused[64];
    formatWide(refused, 64, L"http://127.0.0.1:%u/manifest.txt", (unsigned)unusedLoopbackPort());
    std::wstring longHost = L"http://" + std::wstring(256, L'h') + L"/x";
    // The path buffer holds 2047 characters and the terminator; the path
    // includes its leading slash.
    std::wstring longPath = server.url("/") + std::wstring(2047, L'p');
    // In order: a port where nothing listens, an empty address, one without a scheme, a scheme
    // other than HTTP, no host, a host of 256 characters, and a path of 2048 with its slash. None
    // of them gets as far as a response, so the status must keep its old value.
    const std::wstring urls[] = {
        refused, L"", L"manifest.txt", L"ftp://127.0.0.1/manifest.txt", L"http://", longHost,
        longPath,
    };
    for (const std::wstring& url : urls) {
        Recorder r;
        int status = Untouched;
        EXPECT_EQ(0, httpGet(url.c_str(), 0, &status, recordingSink, &r)) << narrow(url);
        EXPECT_EQ(Untouched, status) << narrow(url);
        EXPECT_EQ(0, r.calls);
    }
    EXPECT_EQ(0u, server.requestCount());

    // One character less fits and reaches the server.
    std::wstring longestPath = server.url("/") + std::wstring(2046, L'p');
    int status = 0;
    Recorder r;
    EXPECT_EQ(1, httpGet(longestPath.c_str(), 0, &status, recordingSink, &r));
    EXPECT_EQ(404, status);
    ASSERT_EQ(1u, server.requestCount());
    // The slash and 2046 letters make 2047 characters, so the longest path that fits arrived whole
    // and was not shortened.
    EXPECT_EQ(2047u, server.requests()[0].target.size());
}

TEST(TestHttpServer, WatchdogEndsAStalledConnection) {
    resetForTest();
    TestHttpServer server(300);
    TestHttpResponse stalled;
    stalled.body = "never sent";
    // The headers go out and the body never follows, so the client has its 200 and then waits. The
    // server's watchdog has to end the connection, and the time limit below checks that this does
    // not take long.
    stalled.stallAfterHeadersMs = INFINITE;
    server.setResource("/stalled.txt", stalled);
    Recorder r;
    int status = 0;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, httpGet(server.url("/stalled.txt").c_str(), 0, &status, recordingSink, &r));
    EXPECT_EQ(200, status);
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_TRUE(server.watchdogFired());
}

TEST_F(HttpGetTest, TwoTransfersAtOnceKeepTheirOwnState) {
    const std::string first = patternBytes(400000, 7);
    const std::string second = patternBytes(300000, 8);
    TestHttpResponse slow;
    slow.body = first;
    // The first transfer is held back for 200 ms after its headers, while the second starts
    // sending at once. This makes them overlap, so state shared between two calls would mix up
    // their bytes or results.
    slow.stallAfterHeadersMs = 200;
    slow.trickleChunk = 50000;
    slow.trickleDelayMs = 10;
    server.setResource("/launcher/bg.jpg", slow);
    TestHttpResponse other = slow;
    other.body = second;
    other.stallAfterHeadersMs = 0;
    server.setResource("/client/game.bin", other);

    Recorder a, b;
    int statusA = 0, statusB = 0, resultA = -1, resultB = -1;
    std::wstring urlA = server.url("/launcher/bg.jpg");
    std::wstring urlB = server.url("/client/game.bin");
    std::thread worker([&] { resultA = httpGet(urlA.c_str(), 0, &statusA, recordingSink, &a); });
    resultB = httpGet(urlB.c_str(), 0, &statusB, recordingSink, &b);
    // The thread writes its result, status and Recorder through references, so they may be read
    // only after the join.
    worker.join();
    EXPECT_EQ(1, resultA);
    EXPECT_EQ(1, resultB);
    EXPECT_TRUE(a.bytes == first);
    EXPECT_TRUE(b.bytes == second);
}

TEST_F(HttpGetTest, FetchTextKeepsOnlyComplete200Bodies) {
    server.setResource("/launcher/config.txt", "title=Orlen\nexe=duskgame.exe\n");
    server.setResource("/launcher/news.txt", "");
    TestHttpResponse partial;
    partial.status = 206;
    partial.body = "ranged";
    server.setResource("/manifest.txt", partial);
    TestHttpResponse cut;
    cut.body = std::string(100000, 'x');
    cut.cutAfter = 5000;
    server.setResource("/cut.txt", cut);
    struct Case {
        const wchar_t* path;
        const char* text;  // null: fetchText gives null
    };
    // A 206 is refused although its body is complete, a 200 cut after 5000 of 100000 bytes is
    // refused too, and the last path has no resource. The empty news file gives an empty string
    // and not null, so callers can tell an empty text from a failed fetch.
    const Case cases[] = {
        {L"launcher/config.txt", "title=Orlen\nexe=duskgame.exe\n"},
        {L"launcher/news.txt", ""},
        {L"manifest.txt", nullptr},
        {L"cut.txt", nullptr},
        {L"launcher/bg.jpg", nullptr},
    };
    std::wstring base = server.baseUrl();
    RunContext run = {};
    // The run keeps only a pointer to the text, so the string behind it must outlive the calls
    // that use the run.
    run.baseUrl = base.c_str();
    for (const Case& c : cases) {
        char* text = fetchText(run, c.path);
        if (c.text) {
            ASSERT_NE(nullptr, text) << narrow(c.path);
            EXPECT_STREQ(c.text, text);
        } else {
            EXPECT_EQ(nullptr, text) << narrow(c.path);
        }
        // The text belongs to the caller and is released with free, which also accepts the null of
        // a failed fetch.
        free(text);
    }
    std::vector<std::string> targets;
    for (const TestHttpRequest& request : server.requests()) {
        targets.push_back(request.target);
    }
    // One request for each path, in order: a failed fetch is not tried again.
    EXPECT_EQ((std::vector<std::string>{"/launcher/config.txt", "/launcher/news.txt",
                                        "/manifest.txt", "/cut.txt", "/launcher/bg.jpg"}),
              targets);
}

TEST_F(HttpGetTest, FetchTextWithoutServerIsNull) {
    wchar_t base[1024];
    formatWide(base, 1024, L"http://127.0.0.1:%u/", (unsigned)unusedLoopbackPort());
    RunContext run = {};
    run.baseUrl = base;
    EXPECT_EQ(nullptr, fetchText(run, L"manifest.txt"));
    // The run points to this same buffer, so clearing its first character gives the next call an
    // empty base URL.
    base[0] = 0;
    EXPECT_EQ(nullptr, fetchText(run, L"manifest.txt"));
}

TEST(RequestHeaders, RangeLineOnlyForPartOfTheResource) {
    struct Case {
        uint64_t first, last;
        const wchar_t* headers;
    };
    // A range of 0 to 0 asks for a single byte and needs its Range line. The line is left out only
    // when the first byte is 0 and the end is open.
    const Case cases[] = {
        {0, httpRangeToEnd, L"Cache-Control: no-cache\r\n"},
        {1048576, httpRangeToEnd, L"Cache-Control: no-cache\r\nRange: bytes=1048576-\r\n"},
        {0, 0, L"Cache-Control: no-cache\r\nRange: bytes=0-0\r\n"},
        {65536, 131071, L"Cache-Control: no-cache\r\nRange: bytes=65536-131071\r\n"},
        {18446744073709551613ull, 18446744073709551614ull,
         L"Cache-Control: no-cache\r\nRange: bytes=18446744073709551613-18446744073709551614\r\n"},
    };
    for (const Case& c : cases) {
        // The longest case has two numbers of 20 digits: 25 characters for the first line, 56 for
        // the second and the terminator make 82, which fits.
        wchar_t headers[100];
        formatRequestHeaders(headers, c.first, c.last);
        EXPECT_STREQ(c.headers, headers) << c.first << "-" << c.last;
    }
}

TEST_F(HttpGetTest, ClosedRangeGivesThoseBytesOnly) {
    const std::string body = patternBytes(300000, 5);
    server.setResource("/chunks/packs/p.pack", body);
    HttpSessionHold http;
    struct Case {
        uint64_t first, last;
        int status;
        std::string range;
    };
    // Both ends are part of the range: 0 to 99 is 100 bytes, and 299999 to 299999 is the last byte
    // alone. A range that starts at 300000 lies past the end and gets a 416, which still returns 1
    // but gives the sink nothing.
    const Case cases[] = {
        {0, 99, 206, "bytes=0-99"},
        {100000, 165535, 206, "bytes=100000-165535"},
        {299999, 299999, 206, "bytes=299999-299999"},
        {300000, 300100, 416, "bytes=300000-300100"},
    };
    for (const Case& c : cases) {
        Recorder r;
        int status = 0;
        EXPECT_EQ(1, httpGetRange(http.session, nullptr,
                                  server.url("/chunks/packs/p.pack").c_str(), c.first, c.last,
                                  &status, recordingSink, &r));
        EXPECT_EQ(c.status, status) << c.range;
        std::string expected =
            c.status == 206 ? body.substr((size_t)c.first, (size_t)(c.last - c.first + 1)) : "";
        EXPECT_TRUE(r.bytes == expected) << c.range;
        EXPECT_EQ(c.range, server.requests().back().header("Range"));
    }
}

// Through one session the requests share a kept-alive connection, from
// several threads too. (Wine keeps idle connections for the whole process,
// so calls without a session share them there as well; Windows does not.)
TEST_F(HttpGetTest, RequestsOfASessionShareItsConnections) {
    server.keepConnectionsOpen();
    const std::string body = patternBytes(100000, 6);
    server.setResource("/client/a.pak", body);
    server.setResource("/launcher/news.txt", "news");
    // Counts the different connections among the requests logged from the given index on, so a
    // later phase can be measured without the earlier ones.
    auto connectionsOf = [this](size_t from) {
        std::vector<int> numbers;
        std::vector<TestHttpRequest> requests = server.requests();
        for (size_t i = from; i < requests.size(); i++) {
            if (std::find(numbers.begin(), numbers.end(), requests[i].connection) ==
                numbers.end()) {
                numbers.push_back(requests[i].connection);
            }
        }
        return numbers.size();
    };

    {
        HttpSessionHold http;
        ASSERT_NE(nullptr, http.session);
        std::wstring base = server.baseUrl();
        RunContext run = {};
        run.baseUrl = base.c_str();
        // fetchText takes its session from the run, so its requests can share the connection that
        // httpGet uses below.
        run.session = http.session;
        for (int i = 0; i < 3; i++) {
            Recorder r;
            int status = 0;
            EXPECT_EQ(1, httpGet(http.session, nullptr, server.url("/client/a.pak").c_str(), 0,
                                 &status, recordingSink, &r));
            EXPECT_TRUE(r.bytes == body);
            char* text = fetchText(run, L"launcher/news.txt");
            ASSERT_NE(nullptr, text);
            EXPECT_STREQ("news", text);
            free(text);
        }
        EXPECT_EQ(6u, server.requestCount());
        // Three rounds of two requests, all on one connection. This works only because each body
        // is read to its end before the next request starts.
        EXPECT_EQ(1u, connectionsOf(0));

        // Four threads, ten requests each, through the same session: never
        // more connections than requests at one time.
        size_t before = server.requestCount();
        std::vector<std::thread> threads;
        // Each thread adds only to its own slot and the vector keeps its size while they run, so
        // no lock is needed.
        std::vector<int> complete(4, 0);
        for (int t = 0; t < 4; t++) {
            // The index is captured by value, because the loop changes its own copy while the
            // threads are already running.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 10; i++) {
                    Recorder r;
                    int status = 0;
                    // A request adds 1 only if the transfer, the status and the bytes are all
                    // right, so a full slot of 10 means that none of that thread's requests
                    // failed.
                    complete[t] += httpGet(http.session, nullptr,
                                           server.url("/client/a.pak").c_str(), 0, &status,
                                           recordingSink, &r) == 1 &&
                                   status == 200 && r.bytes == body;
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ((std::vector<int>{10, 10, 10, 10}), complete);
        EXPECT_LE(connectionsOf(before), 5u);
    }
}
