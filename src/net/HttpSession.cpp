/*
 * Opens, configures and closes the WinHTTP handles behind a session and picks the one a request
 * must use. With the automatic proxy a single handle serves every host. Otherwise sessionHandleFor
 * finds a route for each new host, reuses or opens a handle for that route's proxy, and remembers
 * both. The session's lock guards these lists and the wait bound; closing takes no lock, so it
 * must come last.
 */
#include "net/HttpSession.h"

#include <wchar.h>

#include "net/HttpSessionInside.h"

namespace {

const wchar_t userAgent[] = L"OrlenQuillon-Velmora/1.0";

HINTERNET openWinHttp(DWORD access, const wchar_t* proxy, const wchar_t* bypass) {
    HINTERNET handle = WinHttpOpen(userAgent, access, proxy, bypass, 0);
    if (handle) {
        // Milliseconds, in the order name lookup, connect, send, receive: 15 s, 15 s, 30 s and 60
        // s.
        WinHttpSetTimeouts(handle, 15000, 15000, 30000, 60000);
    }
    return handle;
}

void applyWaits(HINTERNET handle, DWORD waitMs) {
    // 0 means no bound was set, so the handle keeps the timeouts openWinHttp gave it.
    if (waitMs == 0) {
        return;
    }
    int wait = (int)waitMs;
    WinHttpSetTimeouts(handle, wait, wait, wait, wait);
    // The wait for the answer's headers is an option of its own, which the receive timeout above
    // does not set.
    WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &waitMs, sizeof(waitMs));
}

// Wine's WinHTTP opens a session of the automatic type and then goes
// direct, whatever the settings; there the settings are resolved here.
bool automaticProxyHonoured() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports this function, so finding it tells Wine from Windows.
    return !ntdll || !GetProcAddress(ntdll, "wine_get_version");
}

// Copies a text WinHTTP allocated and frees it.
std::wstring takeGlobalText(LPWSTR text) {
    // WinHTTP leaves a text null when it has none, and a wstring must not be built from null.
    std::wstring copy = text ? text : L"";
    if (text) {
        GlobalFree(text);
    }
    return copy;
}

ProxySettings currentUserProxySettings() {
    ProxySettings settings;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return settings;
    }
    settings.autoDetect = config.fAutoDetect != FALSE;
    settings.autoConfigUrl = takeGlobalText(config.lpszAutoConfigUrl);
    settings.proxy = takeGlobalText(config.lpszProxy);
    settings.bypass = takeGlobalText(config.lpszProxyBypass);
    return settings;
}

// The script's answer for url, or the fixed proxy when there is no script
// or it cannot answer.
ProxyRoute resolveRoute(const HttpSession& session, const wchar_t* url, bool secure) {
    ProxyRoute fixed = fixedProxyRoute(session.settings, secure);
    if (!proxyScriptAsked(session.settings)) {
        return fixed;
    }
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    // Both sources may be set at once; WinHTTP then tries detection first and the script's URL
    // after it.
    if (session.settings.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!session.settings.autoConfigUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = session.settings.autoConfigUrl.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    BOOL answered = WinHttpGetProxyForUrl(session.handle, url, &options, &info);
    // Taken before the result is looked at, so both texts are freed on either way out; info starts
    // zeroed, so they are null if nothing was filled in.
    std::wstring proxy = takeGlobalText(info.lpszProxy);
    std::wstring bypass = takeGlobalText(info.lpszProxyBypass);
    if (!answered) {
        return fixed;
    }
    // A script that answers without a named proxy gives an empty route here, not the fixed proxy.
    return scriptProxyRoute(info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                            bypass.c_str());
}

// A session of its own for each proxy: Wine's WinHTTP takes a proxy set
// on a request or a session as an option and ignores it.
HINTERNET proxiedHandle(HttpSession& session, const ProxyRoute& route) {
    // A route without a proxy uses the session's base handle. The caller holds session.lock, since
    // the list of proxied handles is read and may grow below.
    if (route.proxy.empty()) {
        return session.handle;
    }
    for (const HttpSession::Proxied& known : session.proxied) {
        if (known.route.proxy == route.proxy && known.route.bypass == route.bypass) {
            return known.handle;
        }
    }
    HINTERNET handle =
        openWinHttp(WINHTTP_ACCESS_TYPE_NAMED_PROXY, route.proxy.c_str(),
                    route.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : route.bypass.c_str());
    if (!handle) {
        return session.handle;
    }
    // A handle opened after boundHttpWaits must get the same bound as those it already reached.
    applyWaits(handle, session.waitMs);
    session.proxied.push_back({route, handle});
    return handle;
}

}  // namespace

namespace {

HttpSession* sessionAround(HINTERNET handle) {
    // The parentheses zero the plain fields: resolves starts false, and waitMs, signInAsked and
    // wireBytes start at 0.
    HttpSession* session = new HttpSession();
    InitializeSRWLock(&session->lock);
    InitializeSRWLock(&session->rateLock);
    session->handle = handle;
    return session;
}

}  // namespace

HttpSession* openHttpSession() {
    if (automaticProxyHonoured()) {
        // Windows 8.1 on: the system's and the player's settings, scripts
        // and auto-detection included.
        HINTERNET automatic = openWinHttp(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS);
        // WinHTTP before Windows 8.1 refuses this access type; the null handle then leads to the
        // per-user settings below.
        if (automatic) {
            return sessionAround(automatic);
        }
    }
    return openHttpSessionWith(currentUserProxySettings());
}

HttpSession* openHttpSessionWith(const ProxySettings& settings) {
    HINTERNET handle =
        openWinHttp(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS);
    if (!handle) {
        return nullptr;
    }
    HttpSession* session = sessionAround(handle);
    session->settings = settings;
    // Set before any other thread can see the session and not changed here afterwards, so
    // sessionHandleFor may read it without the lock.
    session->resolves = proxySettingsUsed(settings);
    return session;
}

void boundHttpWaits(HttpSession* session, uint32_t waitMs) {
    if (!session) {
        return;
    }
    // Storing the bound and walking the handles under one lock leaves no gap in which a new
    // proxied handle could miss it.
    AcquireSRWLockExclusive(&session->lock);
    session->waitMs = waitMs;
    applyWaits(session->handle, waitMs);
    for (const HttpSession::Proxied& known : session->proxied) {
        applyWaits(known.handle, waitMs);
    }
    ReleaseSRWLockExclusive(&session->lock);
}

void closeHttpSession(HttpSession* session) {
    if (!session) {
        return;
    }
    // The handles in hosts are borrowed from this list or from the base handle; closing them
    // through hosts as well would close some twice.
    for (const HttpSession::Proxied& known : session->proxied) {
        WinHttpCloseHandle(known.handle);
    }
    WinHttpCloseHandle(session->handle);
    delete session;
}

bool httpProxyAskedSignIn(const HttpSession* session) {
    return session && session->signInAsked != 0;
}

HINTERNET sessionHandleFor(HttpSession* session, const wchar_t* url, const URL_COMPONENTS& parts) {
    if (!session->resolves) {
        return session->handle;
    }
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // The scheme is part of the key because http and https may have different proxies. The port is
    // not, so ports 80 and 8080 of a host share one lookup.
    std::wstring key = (secure ? L"https://" : L"http://") +
                       std::wstring(parts.lpszHostName, parts.dwHostNameLength);
    AcquireSRWLockExclusive(&session->lock);
    HINTERNET handle = nullptr;
    for (const HttpSession::Host& host : session->hosts) {
        // Host names ignore case, so differently written URLs find the same entry.
        if (_wcsicmp(host.key.c_str(), key.c_str()) == 0) {
            handle = host.handle;
        }
    }
    // Looked up under the lock: transfers that start together wait for
    // one answer instead of each asking a script.
    if (!handle) {
        handle = proxiedHandle(*session, resolveRoute(*session, url, secure));
        session->hosts.push_back({key, handle});
    }
    ReleaseSRWLockExclusive(&session->lock);
    return handle;
}
