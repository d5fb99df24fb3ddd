#include "net/Http.h"

#include <windows.h>
#include <winhttp.h>
#include <stdlib.h>

#include "net/ContentRange.h"
#include "net/HttpSessionInside.h"
#include "net/PauseGate.h"
#include "net/SessionRate.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"

TransferPace transferPace;

namespace {

// The WinHTTP handles of one call, closed innermost first on every way
// out; the session only when the call opened it.
struct HttpHandles {
    HttpSession* ownSession = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~HttpHandles() {
        if (request) {
            WinHttpCloseHandle(request);
        }
        if (connection) {
            WinHttpCloseHandle(connection);
        }
        closeHttpSession(ownSession);
    }
};

// A header of the response as text; false when it has none or it is longer
// than the buffer.
bool responseHeader(HINTERNET request, DWORD which, wchar_t* text, DWORD capacity) {
    DWORD size = capacity * sizeof(wchar_t);
    return WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                               WINHTTP_NO_HEADER_INDEX) != 0;
}

// The response's Content-Length; false when it has none or it is not a
// plain decimal number.
bool announcedLength(HINTERNET request, uint64_t* length) {
    wchar_t text[32];
    const wchar_t* p = text;
    return responseHeader(request, WINHTTP_QUERY_CONTENT_LENGTH, text, 32) &&
           takeDecimal(p, length) && *p == 0;
}

// Splits url into httpGet's host and path buffers (256 and 2048 characters
// with their terminators); false when it is not http(s) or a part does not
// fit.
bool crackUrl(const wchar_t* url, wchar_t* host, wchar_t* path, URL_COMPONENTS* parts) {
    *parts = {};
    parts->dwStructSize = sizeof(*parts);
    parts->lpszHostName = host;
    parts->dwHostNameLength = 256;
    parts->lpszUrlPath = path;
    parts->dwUrlPathLength = 2048;
    return WinHttpCrackUrl(url, 0, 0, parts) != 0;
}

}  // namespace

bool httpUrlPathLength(const wchar_t* url, size_t* length) {
    wchar_t host[256];
    wchar_t path[2048];
    URL_COMPONENTS parts;
    if (!crackUrl(url, host, path, &parts)) {
        return false;
    }
    *length = wcslen(path);
    return true;
}

void formatRequestHeaders(wchar_t* headers, uint64_t first, uint64_t last) {
    if (first == 0 && last == httpRangeToEnd) {
        formatWide(headers, 100, L"Cache-Control: no-cache\r\n");
    } else if (last == httpRangeToEnd) {
        formatWide(headers, 100, L"Cache-Control: no-cache\r\nRange: bytes=%llu-\r\n",
                   (unsigned long long)first);
    } else {
        formatWide(headers, 100, L"Cache-Control: no-cache\r\nRange: bytes=%llu-%llu\r\n",
                   (unsigned long long)first, (unsigned long long)last);
    }
}

namespace {

// The pace of one transfer: the text's deadline, and the bytes of the
// current window of its body.
struct PaceWatch {
    TransferPace pace;
    bool text;
    ULONGLONG started;
    ULONGLONG windowStart = 0;
    uint64_t windowBytes = 0;
};

// Counts `received` bytes; false once the text's deadline has passed or a
// whole window went by with too few bytes.
bool keepsPace(PaceWatch& watch, uint64_t received) {
    ULONGLONG now = GetTickCount64();
    if (watch.text && now - watch.started >= watch.pace.textDeadlineMs) {
        return false;
    }
    watch.windowBytes += received;
    if (now - watch.windowStart < watch.pace.windowMs) {
        return true;
    }
    if (watch.windowBytes < watch.pace.windowMinBytes) {
        return false;
    }
    watch.windowStart = now;
    watch.windowBytes = 0;
    return true;
}

// One getRange across the requests a pause cuts it into: what was asked,
// what the first answer announced and what reached the sink so far.
struct RangeRead {
    uint64_t first;
    uint64_t last;
    bool text;
    PaceWatch watch;
    bool answered = false;  // the first answer came, with its status
    bool lengthKnown = false;
    uint64_t announced = 0;  // the first answer's Content-Length
    uint64_t delivered = 0;  // body bytes handed on, over every request
    bool paused = false;     // the last request ended for a pause
};

// The status of the request's answer.
DWORD answerStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);
    return status;
}

// One request of r from r.first + r.delivered on: the first is the call's
// own, a later one goes on after a pause and must bring exactly the rest.
// Returns like getRange; r.paused says a pause ended it.
int requestPart(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                RangeRead& r, int* statusCode, TransferSink sink, void* sinkContext) {
    r.paused = false;
    wchar_t host[256];
    wchar_t path[2048];
    URL_COMPONENTS parts;
    if (!crackUrl(url, host, path, &parts)) {
        return 0;
    }

    HttpHandles h;
    if (!session) {
        h.ownSession = openHttpSession();
        session = h.ownSession;
    }
    if (!session) {
        return 0;
    }
    // Connection handles are cheap: the session keeps the sockets, and a
    // request to the same host and port takes one that is idle.
    h.connection = WinHttpConnect(sessionHandleFor(session, url, parts), host, parts.nPort, 0);
    if (!h.connection) {
        return 0;
    }
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    h.request = WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!h.request) {
        return 0;
    }

    uint64_t from = r.first + r.delivered;
    wchar_t headers[100];
    formatRequestHeaders(headers, from, r.last);
    if (!WinHttpSendRequest(h.request, headers, (DWORD)-1, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(h.request, nullptr)) {
        return 0;
    }

    DWORD status = answerStatus(h.request);
    if (status == HTTP_STATUS_PROXY_AUTH_REQ) {
        InterlockedExchange(&session->signInAsked, 1);
    }
    wchar_t contentRange[100];
    if (r.answered) {
        // After a pause only the rest will do: the first answer's status
        // stands for the whole.
        if (status != 206 ||
            !responseHeader(h.request, WINHTTP_QUERY_CONTENT_RANGE, contentRange, 100) ||
            !contentRangeIs(contentRange, from, r.last)) {
            return 0;
        }
    } else {
        *statusCode = (int)status;
        if (status != 200 && status != 206) {
            return 1;
        }
        if (r.last != httpRangeToEnd && status != 206) {
            // Only the bytes asked for will do: a whole resource instead (200)
            // is left unread.
            return 1;
        }
        // A 206 of other bytes than asked for, resumes included, is a broken
        // answer: its body would land at the wrong place.
        if (status == 206 &&
            (!responseHeader(h.request, WINHTTP_QUERY_CONTENT_RANGE, contentRange, 100) ||
             !contentRangeIs(contentRange, r.first, r.last))) {
            return 0;
        }
        // WinHTTP reports a connection closed in mid-body as a normal end, so
        // the announced length decides whether the body arrived whole.
        r.lengthKnown = announcedLength(h.request, &r.announced);
        r.answered = true;
    }

    unsigned char buffer[65536];
    r.watch.windowStart = GetTickCount64();
    r.watch.windowBytes = 0;
    // Bytes go to the sink a whole buffer at a time, or after a short while
    // on a slow line, however small the pieces WinHTTP hands over: one
    // write per buffer. What was received goes to the sink also when the
    // transfer fails or pauses, so a resume starts after it.
    DWORD filled = 0;
    ULONGLONG lastHanded = r.watch.windowStart;
    for (;;) {
        bool ok = !runCancelled(cancel);
        r.paused = ok && !r.text && runPaused(cancel);
        ok = ok && !r.paused;
        // A read asks only for what has arrived: WinHTTP may otherwise wait
        // for the whole buffer, a byte at a time, and the pace is never
        // looked at.
        DWORD available = 0;
        DWORD read = 0;
        ok = ok && WinHttpQueryDataAvailable(h.request, &available);
        DWORD room = (DWORD)sizeof(buffer) - filled;
        DWORD wanted = available < room ? available : room;
        if (ok && wanted > 0) {
            // Under a cap the read shrinks to the run's budget; the wait
            // for it is not the server's slowness.
            uint64_t waited = 0;
            wanted = drawReadBudget(session, cancel, !r.text, wanted, &waited);
            r.watch.windowStart += waited;
            r.paused = wanted == 0 && !r.text && runPaused(cancel) && !runCancelled(cancel);
            ok = wanted > 0;
        }
        ok = ok && (wanted == 0 || WinHttpReadData(h.request, buffer + filled, wanted, &read));
        if (!ok) {
            read = 0;  // a failed read's count means nothing
        }
        countWireBytes(session, read);
        ok = ok && keepsPace(r.watch, read);
        filled += read;
        r.delivered += read;
        ULONGLONG now = GetTickCount64();
        bool hand = !ok || read == 0 || filled == sizeof(buffer) || now - lastHanded >= 50;
        if (hand && filled > 0) {
            if (!sink(buffer, filled, sinkContext)) {
                r.paused = false;
                return 0;
            }
            filled = 0;
            lastHanded = now;
        }
        if (!ok) {
            return 0;
        }
        if (read == 0) {
            return !r.lengthKnown || r.delivered == r.announced ? 1 : 0;
        }
    }
}

// The bytes first..last; last is httpRangeToEnd for the rest from first.
// A pause ends the request at its next read; once the run goes on, a
// request for the rest takes up where the body stopped, unseen by the sink
// and the caller. Texts are not paused.
int getRange(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
             uint64_t first, uint64_t last, bool text, int* statusCode, TransferSink sink,
             void* sinkContext) {
    RangeRead r = {first, last, text, {transferPace, text, GetTickCount64()}};
    for (;;) {
        // Only a pause holds the request back; a cancel is seen at the read.
        if (!text && runPaused(cancel) && !waitWhilePaused(cancel)) {
            return 0;
        }
        int result = requestPart(session, cancel, url, r, statusCode, sink, sinkContext);
        if (!r.paused) {
            return result;
        }
        // Paused after the last byte: nothing is left to ask for.
        bool whole = r.lengthKnown ? r.delivered == r.announced
                                   : last != httpRangeToEnd && first + r.delivered > last;
        if (whole) {
            return 1;
        }
    }
}

}  // namespace

int httpGet(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
            uint64_t resumeOffset, int* statusCode, TransferSink sink, void* sinkContext) {
    return getRange(session, cancel, url, resumeOffset, httpRangeToEnd, false, statusCode, sink,
                    sinkContext);
}

int httpGet(const wchar_t* url, uint64_t resumeOffset, int* statusCode, TransferSink sink,
            void* sinkContext) {
    return httpGet(nullptr, nullptr, url, resumeOffset, statusCode, sink, sinkContext);
}

int httpGetRange(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                 uint64_t first, uint64_t last, int* statusCode, TransferSink sink,
                 void* sinkContext) {
    if (last < first || last == httpRangeToEnd) {
        return 0;
    }
    return getRange(session, cancel, url, first, last, false, statusCode, sink, sinkContext);
}

int httpGetText(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                uint64_t first, uint64_t last, int* statusCode, TransferSink sink,
                void* sinkContext) {
    bool whole = first == 0 && last == httpRangeToEnd;
    if (!whole && (last < first || last == httpRangeToEnd)) {
        return 0;
    }
    return getRange(session, cancel, url, first, last, true, statusCode, sink, sinkContext);
}

char* fetchUrlText(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                   uint64_t* size, int* statusCode) {
    TransferBuffer body = {};
    int ignored = 0;
    int& status = statusCode ? *statusCode : ignored;
    status = 0;
    int received = httpGetText(session, cancel, url, 0, httpRangeToEnd, &status, memorySink, &body);
    if (received != 1 && status == 200) {
        status = 0;  // cut short or too slow: no answer
    }
    if (received == 1 && status == 200) {
        if (size) {
            *size = body.size;
        }
        if (!body.data) {
            char* empty = (char*)malloc(1);
            if (empty) {
                empty[0] = 0;
            }
            return empty;
        }
        return (char*)body.data;
    }
    free(body.data);
    return nullptr;
}
