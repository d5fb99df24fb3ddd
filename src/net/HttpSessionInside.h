// Inside the transport: the WinHTTP session a request goes through, with
// the player's proxy for its host.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "net/ProxyChoice.h"
#include "net/RateBucket.h"

struct HttpSession {
    // The session of every host without a proxy of its own: the system's
    // automatic proxy where WinHTTP has it, the machine-wide setting
    // (netsh winhttp) otherwise.
    HINTERNET handle;
    // The per-user settings are resolved here, host by host.
    bool resolves;
    ProxySettings settings;
    SRWLOCK lock;
    struct Host {
        std::wstring key;  // "scheme://host"
        HINTERNET handle;
    };
    std::vector<Host> hosts;
    struct Proxied {
        ProxyRoute route;
        HINTERNET handle;
    };
    std::vector<Proxied> proxied;
    // Set once a proxy answered 407.
    volatile LONG signInAsked;
    // boundHttpWaits' bound for every handle, under lock; 0: the defaults.
    DWORD waitMs;
    // The run's cap, shared by every request, under rateLock.
    SRWLOCK rateLock;
    RateBucket bucket;
    // Body bytes received by every request so far, as they came on the wire.
    volatile LONG64 wireBytes;
};

// A session that resolves these settings itself, as openHttpSession does
// where WinHTTP has no automatic proxy; tests give settings of their own.
HttpSession* openHttpSessionWith(const ProxySettings& settings);

// The session handle for a request to url (its scheme and host as
// cracked); the first request to a host resolves its proxy for the rest of
// the session.
HINTERNET sessionHandleFor(HttpSession* session, const wchar_t* url, const URL_COMPONENTS& parts);
