// One blocking HTTP(S) GET into a sink, with an optional resume offset or
// byte range, alone or through the session of a run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "net/CancelToken.h"
#include "net/ContentRange.h"
#include "net/HttpSession.h"
#include "protocol/WireLimits.h"

// Receives each chunk of a body (1 to 65,536 bytes); returns 0 to abort.
typedef int (*TransferSink)(const unsigned char* bytes, uint32_t count, void* context);

// How slow a transfer may be. WinHTTP's time-outs apply to each read, so a
// server that sends a byte now and then would hold a run for ever: a
// transfer that receives fewer than windowMinBytes in a window of windowMs
// of its body fails like a cut connection (16 KiB in 30 s, about 4 kbit/s:
// a line of 64 kbit/s shared by the most connections a run opens, 8,
// still gives each twice that), and a text must have come whole within
// textDeadlineMs of its request (10 minutes: nearly 5 MB on that line,
// more than the manifest of a game of 50,000 files). Read by each transfer
// as it starts; tests shorten them.
struct TransferPace {
    uint32_t textDeadlineMs = 10 * 60 * 1000;
    uint32_t windowMs = 30 * 1000;
    uint32_t windowMinBytes = 16 * 1024;
    // With mirrors to turn to, a server has this long to take the
    // connection and the request and to send its answer and each next
    // bytes: a mirror that hangs costs that, not the minute a lone server
    // is given.
    uint32_t mirrorWaitMs = 10 * 1000;
};
extern TransferPace transferPace;

// Returns 1 when a response arrived and, for 200 or 206, its whole body went
// to the sink (as many bytes as a Content-Length announced); 0 otherwise.
// statusCode is written only once a response arrived, so callers preset it
// to 0. A resumeOffset above 0 asks for the bytes from there to the end;
// a 206 whose Content-Range names other bytes gives 0 with its body unread.
// Without a session (null) the call opens one of its own and closes it. A
// cancelled token ends the transfer before its next read (result 0).
int httpGet(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
            uint64_t resumeOffset, int* statusCode, TransferSink sink, void* sinkContext);
int httpGet(const wchar_t* url, uint64_t resumeOffset, int* statusCode, TransferSink sink,
            void* sinkContext);

// httpGet of bytes first..last (both included; last below httpRangeToEnd):
// only a 206 whose Content-Range names exactly those bytes has its body read
// (result 0 for another range or none); a 200, which would carry the whole
// resource, and every other status give 1 with the status and the body
// unread.
int httpGetRange(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                 uint64_t first, uint64_t last, int* statusCode, TransferSink sink,
                 void* sinkContext);

// httpGet of a text (first 0, last httpRangeToEnd) or httpGetRange of part
// of one, which must also come whole within transferPace.textDeadlineMs of
// the call (result 0 when it does not).
int httpGetText(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                uint64_t first, uint64_t last, int* statusCode, TransferSink sink,
                void* sinkContext);

// The extra request headers (100 characters): "Cache-Control: no-cache",
// and a Range line unless the range is the whole resource (0 to the end).
void formatRequestHeaders(wchar_t* headers, uint64_t first, uint64_t last);

// Length of the path httpGet would request for url; false when it would
// refuse the URL (not http or https, a host over 255 or a path over
// maxUrlPathChars characters).
bool httpUrlPathLength(const wchar_t* url, size_t* length);

// The body of url when the server answered 200 within the text deadline, as
// a zero-terminated heap text released with free(); null otherwise. `size`, when given, gets the
// body's length, zero bytes inside it included; `status` the answer's status,
// 0 when none came or a 200's body did not come whole in time.
char* fetchUrlText(HttpSession* session, const CancelToken* cancel, const wchar_t* url,
                   uint64_t* size = nullptr, int* status = nullptr);
