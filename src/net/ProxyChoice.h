// Which proxy a request takes, decided from the player's per-user proxy
// settings (what Internet Options and Windows' proxy page write) without
// touching the network.
#pragma once

#include <string>

// The per-user settings, as WinHttpGetIEProxyConfigForCurrentUser gives them.
struct ProxySettings {
    bool autoDetect = false;
    std::wstring autoConfigUrl;  // the auto-config script; empty: none
    std::wstring proxy;          // "host:port" or "http=host:port;https=..."; empty: none
    std::wstring bypass;         // hosts reached directly, as Windows lists them
};

// The proxy of one host: its "host:port" (or a list WinHTTP takes) and the
// names reached around it; an empty proxy goes direct.
struct ProxyRoute {
    std::wstring proxy;
    std::wstring bypass;
};

// Whether a script (auto-detected or named) is to be asked first: it takes
// precedence over the fixed proxy, which stays for when it cannot answer.
bool proxyScriptAsked(const ProxySettings& settings);

// Whether the settings name any proxy at all; without one every request
// goes as it did before anything was configured.
bool proxySettingsUsed(const ProxySettings& settings);

// The fixed proxy's route for a scheme: an entry "http=" or "https=" for
// it, otherwise an entry without a scheme; direct when neither is listed
// (a "socks=" or "ftp=" entry is never taken).
ProxyRoute fixedProxyRoute(const ProxySettings& settings, bool secure);

// The route a script's answer gives; direct when it names no proxy.
ProxyRoute scriptProxyRoute(bool namedProxy, const wchar_t* proxy, const wchar_t* bypass);
