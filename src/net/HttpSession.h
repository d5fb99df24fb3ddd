// The session every request of a run goes through.
#pragma once

#include <stdint.h>

// A WinHTTP session: the user agent, proxy and timeouts of its requests, and
// the connections and TLS sessions that they hand on to each other. Any
// number of threads may send requests through one session at once.
// Requests take the proxy the player's Windows settings give: WinHTTP's
// automatic proxy where it has one (Windows 8.1 on), otherwise the
// per-user settings (a fixed proxy with its bypass list, an auto-config
// script, auto-detection), looked up once per host; direct without any.
struct HttpSession;

// Null when WinHTTP cannot open one.
HttpSession* openHttpSession();
// Every later request through the session waits at most waitMs to connect,
// to send, for the answer and for each read.
void boundHttpWaits(HttpSession* session, uint32_t waitMs);
// Caps what every request through the session receives together at
// bytesPerSecond from now on (0: no cap).
void capHttpRate(HttpSession* session, uint64_t bytesPerSecond);
// The body bytes every request through the session has received so far,
// as they came over the wire (0 for a null session).
uint64_t httpWireBytes(const HttpSession* session);
// No request may still be running through it.
void closeHttpSession(HttpSession* session);

// Whether a proxy answered a request of the session with 407: it wants a
// sign-in the launcher cannot give.
bool httpProxyAskedSignIn(const HttpSession* session);

// Holds a session for a scope, for example one update run.
struct HttpSessionHold {
    HttpSessionHold() : session(openHttpSession()) {}
    // Holds the session given, or none yet.
    explicit HttpSessionHold(HttpSession* held) : session(held) {}
    ~HttpSessionHold() { closeHttpSession(session); }
    HttpSessionHold(const HttpSessionHold&) = delete;
    HttpSessionHold& operator=(const HttpSessionHold&) = delete;
    HttpSession* session;
};
