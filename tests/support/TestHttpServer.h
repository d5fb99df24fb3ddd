// A scriptable HTTP/1.1 server for tests: runs on threads inside the test
// process, listens on 127.0.0.1 on a free port, records every request and
// answers each path as the test scripted it. It stops in its destructor, or
// by itself when its watchdog expires, so a hung client never hangs the run.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How one request for a path is answered.
struct TestHttpResponse {
    // The resource. A honoured Range request gets the tail of it.
    std::string body;
    // 0: 200, or for a Range request 206 with Content-Range (416 when the
    // range starts at or past the end). Any other value is sent as given,
    // with the whole body.
    int status = 0;
    // false: answer a Range request with 200 and the whole body.
    bool honourRange = true;
    // Close the connection after this many body bytes (-1: send them all);
    // Content-Length still announces the whole body.
    int64_t cutAfter = -1;
    // With cutAfter: close with a reset instead of an orderly shutdown.
    bool resetOnCut = false;
    // Send the body in pieces of trickleChunk bytes, trickleDelayMs apart.
    DWORD trickleDelayMs = 0;
    size_t trickleChunk = 4096;
    // Hold the connection after the headers for this long before the body;
    // INFINITE holds it until the client leaves or the server stops.
    DWORD stallAfterHeadersMs = 0;
    // Send the body with chunked transfer coding instead of Content-Length,
    // one chunk per piece sent.
    bool chunked = false;
    // More header lines, each ending in CR LF.
    std::string extraHeaders;
};

// One request as received, and what the server did with it.
struct TestHttpRequest {
    std::string method;
    std::string target;  // the request target exactly as sent
    std::string rawHeaders;  // the lines after the request line, each with its CR LF
    int status = 0;  // status answered
    uint64_t bodyBytesSent = 0;
    bool bodyComplete = false;  // every body byte announced was sent
    int connection = 0;  // which accepted connection carried it, from 1
    // How many requests under the same first path segment ("/client/")
    // were being answered when it arrived, itself included. A request
    // counts until its last byte is about to go out, so the next request
    // of a client that waits for the answer never finds it.
    int atOnce = 0;

    std::vector<std::string> headerLines() const;
    // Value of the first header with this name (any case), "" when absent.
    std::string header(const char* name) const;
    bool hasHeader(const char* name) const;
};

struct TestHttpServer {
    explicit TestHttpServer(DWORD watchdogMs = 30000);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Every request for target (e.g. "/manifest.txt") gets this answer
    // unless a queued one comes first; so does target with a query string
    // not scripted itself. Unknown targets get 404.
    void setResource(const std::string& target, const TestHttpResponse& response);
    void setResource(const std::string& target, const std::string& body);
    // The next request for target gets this answer, once; queued answers
    // are used in order before the resource set with setResource.
    void queueResponse(const std::string& target, const TestHttpResponse& response);

    // Keep each connection open for further requests after an answer sent
    // whole, as a keep-alive server does; by default every answer says
    // "Connection: close" and closes.
    void keepConnectionsOpen() { keepAlive = true; }

    unsigned short port() const { return listenPort; }
    // "http://127.0.0.1:PORT/"
    std::wstring baseUrl() const;
    // baseUrl() followed by target without its leading "/".
    std::wstring url(const std::string& target) const;

    std::vector<TestHttpRequest> requests();
    size_t requestCount();
    // Waits until no connection is being served; false on timeout.
    bool waitIdle(DWORD timeoutMs = 5000);
    // True once the watchdog has shut the server down.
    bool watchdogFired() const { return watchdogExpired; }

    void stop();

private:
    void acceptLoop();
    void serve(SOCKET client, int connection);
    bool pickResponse(const std::string& target, TestHttpResponse* response);
    void finishRequest(size_t index, int status, uint64_t sent, bool complete);

    SOCKET listener = INVALID_SOCKET;
    unsigned short listenPort = 0;
    ULONGLONG deadline = 0;
    HANDLE stopEvent = nullptr;
    volatile LONG stopping = 0;
    volatile bool watchdogExpired = false;
    volatile bool keepAlive = false;
    int connectionsAccepted = 0;
    bool winsockReady = false;
    std::thread acceptThread;

    std::mutex mutex;
    std::condition_variable idle;
    int activeConnections = 0;
    std::vector<std::thread> connectionThreads;
    std::map<std::string, TestHttpResponse> resources;
    std::map<std::string, std::deque<TestHttpResponse>> queued;
    std::map<std::string, int> answering;  // requests in progress by first segment
    std::vector<TestHttpRequest> received;
};

// A 127.0.0.1 port on which nothing listens (bound, then released).
unsigned short unusedLoopbackPort();

// Deterministic pseudo-random bytes for bodies and files (zero bytes among
// them), the same for the same size and seed.
std::string patternBytes(size_t size, uint32_t seed = 1);
