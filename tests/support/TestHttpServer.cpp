/*
 * A scripted HTTP/1.1 server on the loopback address, with faults a test can ask for: cuts,
 * resets, stalls and slow or chunked bodies. The constructor binds a port and starts the accept
 * thread, which gives each connection a thread running serve. That loop reads a request head,
 * records it, picks an answer and sends it, until the connection ends. One mutex guards the
 * scripted answers, the request list and the counters. Stopping sets a flag and an event; the
 * accept thread then joins the connection threads, so none is left once stop returns.
 */
#include "TestHttpServer.h"

#include <ws2tcpip.h>
#include <stdio.h>
#include <algorithm>
#include <stdlib.h>
#include <string.h>

namespace {

// Every wait on a socket is this short, so a stop or the watchdog ends each
// connection within a tick.
const DWORD PollMs = 20;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = strlen(prefix);
    return text.size() >= n && _strnicmp(text.c_str(), prefix, n) == 0;
}

std::string trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// "bytes=N-" or "bytes=N-M" into [first, last]; false for anything else,
// which a server answers as if there were no Range.
bool parseRange(const std::string& value, uint64_t* first, uint64_t* last, bool* open) {
    // "bytes=100-" gives first 100 and open; "bytes=0-99" gives 0 and 99. "bytes=-5", "bytes=5-3"
    // and a list such as "bytes=0-1,4-5" are refused.
    if (value.compare(0, 6, "bytes=") != 0) {
        return false;
    }
    const char* p = value.c_str() + 6;
    // _strtoui64 would accept leading blanks or a sign, so the first character must be a digit.
    if (*p < '0' || *p > '9') {
        return false;
    }
    char* end = nullptr;
    *first = _strtoui64(p, &end, 10);
    if (*end != '-') {
        return false;
    }
    p = end + 1;
    // last is not written for an open range, so the caller has to look at open first.
    if (*p == 0) {
        *open = true;
        return true;
    }
    *last = _strtoui64(p, &end, 10);
    *open = false;
    return *end == 0 && *last >= *first;
}

}  // namespace

// Splits at each CRLF; a last line without one is taken as it stands.
std::vector<std::string> TestHttpRequest::headerLines() const {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < rawHeaders.size()) {
        size_t end = rawHeaders.find("\r\n", at);
        if (end == std::string::npos) {
            end = rawHeaders.size();
        }
        lines.push_back(rawHeaders.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The colon in the prefix keeps "Range" from matching a longer name such as "Range-Unit". The
// first matching line wins. A missing header and an empty one both give ""; hasHeader tells them
// apart.
std::string TestHttpRequest::header(const char* name) const {
    std::string prefix = std::string(name) + ":";
    for (const std::string& line : headerLines()) {
        if (startsWithNoCase(line, prefix.c_str())) {
            return trim(line.substr(prefix.size()));
        }
    }
    return "";
}

bool TestHttpRequest::hasHeader(const char* name) const {
    std::string prefix = std::string(name) + ":";
    for (const std::string& line : headerLines()) {
        if (startsWithNoCase(line, prefix.c_str())) {
            return true;
        }
    }
    return false;
}

// If a socket step fails, listener is INVALID_SOCKET and no accept thread runs; stop and the
// destructor still work on such an object.
TestHttpServer::TestHttpServer(DWORD watchdogMs) {
    WSADATA wsa;
    winsockReady = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    // Manual reset, so one SetEvent wakes every connection that is pausing and stays set for later
    // waits.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The watchdog counts from construction, not from the last request, so it limits the server's
    // whole life.
    deadline = GetTickCount64() + watchdogMs;
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads which one it was.
    address.sin_port = 0;
    int length = sizeof(address);
    if (bind(listener, (sockaddr*)&address, sizeof(address)) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (sockaddr*)&address, &length) != 0) {
        closesocket(listener);
        listener = INVALID_SOCKET;
        return;
    }
    listenPort = ntohs(address.sin_port);
    acceptThread = std::thread([this] { acceptLoop(); });
}

// The threads use the event and Winsock, so they have to end before either is released.
TestHttpServer::~TestHttpServer() {
    stop();
    if (stopEvent) {
        CloseHandle(stopEvent);
    }
    if (winsockReady) {
        WSACleanup();
    }
}

// May be called more than once: after the first join the thread is no longer joinable.
// GameServer's destructor relies on this, as the server's own destructor calls stop again.
void TestHttpServer::stop() {
    InterlockedExchange(&stopping, 1);
    if (stopEvent) {
        SetEvent(stopEvent);
    }
    if (acceptThread.joinable()) {
        acceptThread.join();
    }
}

void TestHttpServer::setResource(const std::string& target, const TestHttpResponse& response) {
    std::lock_guard<std::mutex> hold(mutex);
    resources[target] = response;
}

void TestHttpServer::setResource(const std::string& target, const std::string& body) {
    TestHttpResponse response;
    response.body = body;
    setResource(target, response);
}

// Queued answers are used once each, in order, and go ahead of the target's lasting resource.
void TestHttpServer::queueResponse(const std::string& target, const TestHttpResponse& response) {
    std::lock_guard<std::mutex> hold(mutex);
    queued[target].push_back(response);
}

std::wstring TestHttpServer::baseUrl() const {
    wchar_t text[64];
    swprintf(text, 64, L"http://127.0.0.1:%u/", (unsigned)listenPort);
    return text;
}

std::wstring TestHttpServer::url(const std::string& target) const {
    std::wstring result = baseUrl();
    // baseUrl ends with a slash, so a leading one in target is skipped: "/a" and "a" give the same
    // URL. The cast through unsigned char keeps a byte such as 0xE9 from being sign-extended.
    for (size_t i = target.empty() || target[0] != '/' ? 0 : 1; i < target.size(); i++) {
        result += (wchar_t)(unsigned char)target[i];
    }
    return result;
}

// Returns a copy, so the caller can walk it while connections add more requests.
std::vector<TestHttpRequest> TestHttpServer::requests() {
    std::lock_guard<std::mutex> hold(mutex);
    return received;
}

size_t TestHttpServer::requestCount() {
    std::lock_guard<std::mutex> hold(mutex);
    return received.size();
}

// Counts open connections, not requests in progress: a kept-alive connection that the client has
// not closed still counts. Returns false on timeout.
bool TestHttpServer::waitIdle(DWORD timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex);
    return idle.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                         [this] { return activeConnections == 0; });
}

// Waits for clients in ticks of PollMs, so the flag and the deadline are looked at even when
// nobody connects.
void TestHttpServer::acceptLoop() {
    while (!stopping) {
        if (GetTickCount64() >= deadline) {
            watchdogExpired = true;
            InterlockedExchange(&stopping, 1);
            // Wakes connections that are in a long pause, so the joins below do not have to wait
            // for it to run out.
            SetEvent(stopEvent);
            break;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval wait = {0, (long)PollMs * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            continue;
        }
        // The count goes up before the thread starts, so waitIdle cannot miss a connection that
        // has been accepted but not served yet.
        std::lock_guard<std::mutex> hold(mutex);
        activeConnections++;
        int number = ++connectionsAccepted;
        connectionThreads.emplace_back([this, client, number] { serve(client, number); });
    }
    closesocket(listener);
    listener = INVALID_SOCKET;
    // Connections see the stop within PollMs and close their sockets.
    std::vector<std::thread> threads;
    {
        // The threads are moved out and joined without the mutex, because serve takes it as it
        // finishes; joining under the lock would deadlock.
        std::lock_guard<std::mutex> hold(mutex);
        threads.swap(connectionThreads);
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// Looks in three places in order: the queue for the exact target, its resource, then the resource
// of the path before "?". So "/a.bin?v=2" gets the answer of "/a.bin" unless it is scripted
// itself. Returns false when none fits, and serve answers 404.
bool TestHttpServer::pickResponse(const std::string& target, TestHttpResponse* response) {
    std::lock_guard<std::mutex> hold(mutex);
    auto waiting = queued.find(target);
    if (waiting != queued.end() && !waiting->second.empty()) {
        *response = waiting->second.front();
        waiting->second.pop_front();
        return true;
    }
    auto known = resources.find(target);
    if (known == resources.end()) {
        // Like a file server: a query string after a path it does not
        // script names the path's file.
        size_t query = target.find('?');
        known = query == std::string::npos ? known : resources.find(target.substr(0, query));
    }
    if (known == resources.end()) {
        return false;
    }
    *response = known->second;
    return true;
}

// Takes an index and not a reference, since another connection's push_back may move the list's
// elements.
void TestHttpServer::finishRequest(size_t index, int status, uint64_t sent, bool complete) {
    std::lock_guard<std::mutex> hold(mutex);
    received[index].status = status;
    received[index].bodyBytesSent = sent;
    received[index].bodyComplete = complete;
}

namespace {

// One accepted connection, non-blocking, so every wait can watch the stop
// event.
struct Connection {
    // The socket is closed by serve, not by this struct; the event and the flag belong to the
    // server.
    SOCKET socket;
    HANDLE stopEvent;
    volatile LONG* stopping;

    bool stopped() const { return *stopping != 0; }

    // Waits until the socket is ready; false when stopping.
    bool wait(bool forWrite) {
        // A timeout only goes round again to look at the flag; a select error counts as not ready.
        while (!stopped()) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(socket, &set);
            timeval wait = {0, (long)PollMs * 1000};
            int ready = forWrite ? select(0, nullptr, &set, nullptr, &wait)
                                 : select(0, &set, nullptr, nullptr, &wait);
            if (ready > 0) {
                return true;
            }
            if (ready < 0) {
                return false;
            }
        }
        return false;
    }

    // send may take only part of the data, so the loop goes on from what was accepted. False means
    // a stop or a failed connection, and part of the data may have gone out.
    bool sendAll(const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            if (!wait(true)) {
                return false;
            }
            int n = send(socket, data + done, (int)std::min<size_t>(size - done, 65536), 0);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEWOULDBLOCK) {
                    continue;
                }
                return false;
            }
            done += (size_t)n;
        }
        return true;
    }

    // Sleeps, watching for a stop; false when stopping.
    bool pause(DWORD ms) {
        // A timeout means the whole pause passed; a set event means the server is stopping.
        return WaitForSingleObject(stopEvent, ms) == WAIT_TIMEOUT;
    }

    // Holds the connection for ms (INFINITE: until stop); false when the
    // client left or the server stops.
    bool hold(DWORD ms) {
        // INFINITE becomes the largest tick value, which the clock does not reach.
        ULONGLONG until = ms == INFINITE ? ~0ull : GetTickCount64() + ms;
        while (GetTickCount64() < until) {
            if (stopped()) {
                return false;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(socket, &set);
            timeval wait = {0, (long)PollMs * 1000};
            // A socket is also readable when the peer has closed it, so a recv of 0 shows that the
            // client left. Bytes that do arrive during the hold are dropped.
            if (select(0, &set, nullptr, nullptr, &wait) > 0) {
                char probe[256];
                int n = recv(socket, probe, sizeof(probe), 0);
                if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Reads up to the blank line that ends the request head.
    bool readHead(std::string* head) {
        // The ten seconds also limit how long a kept-alive connection may sit between requests.
        // Bytes received after the blank line are not carried over to the next call, so a client
        // must wait for an answer before it sends its next request.
        ULONGLONG until = GetTickCount64() + 10000;
        while (head->find("\r\n\r\n") == std::string::npos) {
            if (head->size() > 65536 || GetTickCount64() >= until || !wait(false)) {
                return false;
            }
            char chunk[4096];
            int n = recv(socket, chunk, sizeof(chunk), 0);
            if (n == 0) {
                return false;
            }
            if (n < 0) {
                if (WSAGetLastError() == WSAEWOULDBLOCK) {
                    continue;
                }
                return false;
            }
            head->append(chunk, (size_t)n);
        }
        return true;
    }
};

}  // namespace

// Each turn of the loop handles one request and fills in its entry in received. The loop ends when
// no further head arrives, or after an answer that closes the connection or was not sent whole.
void TestHttpServer::serve(SOCKET client, int connection) {
    u_long nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    Connection c = {client, stopEvent, &stopping};

    bool reset = false;
    for (;;) {
        int status = 0;
        uint64_t sent = 0;
        bool complete = false;
        size_t index = (size_t)-1;
        std::string head;
        if (!c.readHead(&head)) {
            break;
        }

        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        TestHttpRequest request;
        request.connection = connection;
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
        // characters "/a".
        size_t sp1 = requestLine.find(' ');
        size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
        if (sp1 != std::string::npos) {
            request.method = requestLine.substr(0, sp1);
            request.target = requestLine.substr(sp1 + 1, sp2 == std::string::npos
                                                              ? std::string::npos
                                                              : sp2 - sp1 - 1);
        }
        size_t headEnd = head.find("\r\n\r\n");
        // The text starts two characters after lineEnd, so this length also takes in the CRLF of
        // the last header. When the blank line follows the request line directly, there are no
        // headers.
        request.rawHeaders = lineEnd == headEnd ? "" : head.substr(lineEnd + 2, headEnd - lineEnd);
        // The first folder of the path: "/client/a/b" gives "/client/". For "/manifest.txt" find
        // returns npos, and npos + 1 is 0, so targets without a folder share the empty segment.
        std::string segment = request.target.substr(0, request.target.find('/', 1) + 1);
        {
            std::lock_guard<std::mutex> hold(mutex);
            // Includes this request, so a request alone in its segment gets 1.
            request.atOnce = ++answering[segment];
            received.push_back(request);
            index = received.size() - 1;
        }
        bool answered = false;
        // Takes this request out of the segment's count, once at most, however many paths below
        // call it. It is called just before the last bytes go out; otherwise a client that asks
        // again as soon as it has the whole answer could be counted beside its own earlier
        // request.
        auto leave = [&] {
            if (!answered) {
                answered = true;
                std::lock_guard<std::mutex> hold(mutex);
                answering[segment]--;
            }
        };

        TestHttpResponse response;
        if (!pickResponse(request.target, &response)) {
            response = TestHttpResponse();
            response.status = 404;
            response.body = "not found\n";
        }

        // Which part of the body goes out, under which status.
        uint64_t size = response.body.size();
        uint64_t first = 0;
        uint64_t length = size;
        std::string rangeHeader;
        status = response.status;
        // Status 0 leaves the choice to the server, and only then is Range looked at. A scripted
        // status goes out with the whole body.
        if (status == 0) {
            status = 200;
            uint64_t rFirst = 0, rLast = 0;
            bool open = false;
            std::string range = request.header("Range");
            if (response.honourRange && !range.empty() &&
                parseRange(range, &rFirst, &rLast, &open)) {
                // With a body of 100 bytes, "bytes=100-" gets 416 and no body. An empty body gives
                // 416 for any valid range.
                if (rFirst >= size) {
                    status = 416;
                    length = 0;
                    rangeHeader = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                } else {
                    // The end is held to the last byte: for 100 bytes, both "bytes=90-" and
                    // "bytes=90-500" send 90 to 99, a length of 10.
                    uint64_t last = open || rLast >= size ? size - 1 : rLast;
                    status = 206;
                    first = rFirst;
                    length = last - rFirst + 1;
                    rangeHeader = "Content-Range: bytes " + std::to_string(rFirst) + "-" +
                                  std::to_string(last) + "/" + std::to_string(size) + "\r\n";
                }
            }
        }

        // A cut or chunked answer ends its connection, as before.
        bool keepOpen = keepAlive && response.cutAfter < 0 && !response.chunked;
        // Content-Length names the full length even when the answer will be cut, so the client can
        // tell that bytes are missing.
        std::string headers = "HTTP/1.1 " + std::to_string(status) + " " +
                              reasonPhrase(status) + "\r\n" +
                              (response.chunked
                                   ? std::string("Transfer-Encoding: chunked\r\n")
                                   : "Content-Length: " + std::to_string(length) + "\r\n") +
                              "Content-Type: application/octet-stream\r\n" + rangeHeader +
                              response.extraHeaders +
                              (keepOpen ? "Connection: keep-alive\r\n\r\n"
                                        : "Connection: close\r\n\r\n");
        uint64_t toSend = length;
        // With length 1000 and cutAfter 300, 300 bytes go out and the request is marked
        // incomplete. A cut at or past the end changes nothing, and no reset follows.
        if (response.cutAfter >= 0 && (uint64_t)response.cutAfter < toSend) {
            toSend = (uint64_t)response.cutAfter;
            reset = response.resetOnCut;
        }
        // With no body the headers are the end of the answer, so the request leaves the count
        // before they are sent.
        if (toSend == 0 && !response.chunked) {
            leave();
        }
        bool ok = c.sendAll(headers.data(), headers.size());
        if (ok && response.stallAfterHeadersMs) {
            ok = c.hold(response.stallAfterHeadersMs);
        }
        // Without a trickle the body goes out in pieces of 1 MiB.
        size_t piece = response.trickleDelayMs && response.trickleChunk ? response.trickleChunk
                                                                         : (size_t)1 << 20;
        while (ok && sent < toSend) {
            if (response.trickleDelayMs && !c.pause(response.trickleDelayMs)) {
                ok = false;
                break;
            }
            size_t n = (size_t)std::min<uint64_t>(piece, toSend - sent);
            if (response.chunked) {
                char size[24];
                // A chunk starts with its size in hex, so 4096 bytes are announced as "1000"; the
                // data and a CRLF follow.
                snprintf(size, sizeof(size), "%zx\r\n", n);
                ok = c.sendAll(size, strlen(size));
            }
            if (sent + n == toSend && !response.chunked) {
                leave();
            }
            ok = ok && c.sendAll(response.body.data() + first + sent, n);
            ok = ok && (!response.chunked || c.sendAll("\r\n", 2));
            if (ok) {
                // Only pieces that went out whole are counted, so after a failure bodyBytesSent
                // may be lower than what the client received.
                sent += n;
            }
        }
        // The zero chunk marks a complete body. A cut answer goes without it, which is how the
        // client notices the cut.
        if (ok && response.chunked && sent == length) {
            leave();
            ok = c.sendAll("0\r\n\r\n", 5);
        }
        // Covers the ways out that sent no last piece, such as a cut or a lost client; otherwise
        // the segment's count would stay too high.
        leave();
        complete = ok && sent == length;
        // Written before the connection count drops, so after a successful waitIdle the entries of
        // finished requests are filled in.
        finishRequest(index, status, sent, complete);
        // After a partial answer the client would take the next one for the rest of this body, so
        // the connection has to close.
        if (!keepOpen || !complete) {
            break;
        }
    }

    if (reset) {
        // Linger on with zero seconds makes closesocket reset the connection, so the client sees
        // an error instead of an ordinary end.
        linger abortive = {1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, (const char*)&abortive, sizeof(abortive));
    } else {
        shutdown(client, SD_SEND);
    }
    closesocket(client);
    std::lock_guard<std::mutex> hold(mutex);
    // Last step of the thread, under the same mutex that waitIdle holds while it tests the count,
    // so the wake-up cannot be lost.
    activeConnections--;
    idle.notify_all();
}

// Binds to port 0 to learn a free port, then closes the socket without listening. The port is not
// reserved afterwards. Returns 0 on failure.
unsigned short unusedLoopbackPort() {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        return 0;
    }
    unsigned short port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (bind(s, (sockaddr*)&address, sizeof(address)) == 0 &&
            getsockname(s, (sockaddr*)&address, &length) == 0) {
            port = ntohs(address.sin_port);
        }
        closesocket(s);
    }
    // Winsock counts startups, so this undoes only the one above and leaves a running server's
    // intact.
    WSACleanup();
    return port;
}

// The same seed gives the same bytes, and a shorter result is the start of a longer one.
std::string patternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly: its lowest
        // byte has a cycle of at most 256 steps.
        bytes[i] = (char)(x >> 24);
    }
    return bytes;
}
