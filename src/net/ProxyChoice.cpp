/*
 * Reduces proxy settings, or a script's answer, to one route for a request. A fixed proxy list is
 * searched by scheme, while a script's proxy text is taken over unparsed. An empty proxy in the
 * route means that none was named, and its bypass list is then left empty too.
 */
#include "net/ProxyChoice.h"

#include <wchar.h>

namespace {

bool isSeparator(wchar_t c) {
    return c == L';' || c == L' ' || c == L'\t';
}

// The entry of list for scheme, the first without a scheme otherwise.
std::wstring proxyForScheme(const std::wstring& list, const wchar_t* scheme) {
    // From "http=a:80;b:81", http gets a:80 and https gets b:81; from "http=a:80" alone, https
    // gets an empty text.
    std::wstring plain;
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isSeparator(list[at])) {
            at++;
        }
        size_t end = at;
        while (end < list.size() && !isSeparator(list[end])) {
            end++;
        }
        std::wstring entry = list.substr(at, end - at);
        at = end;
        size_t equals = entry.find(L'=');
        // Separators at the end of the list leave an empty last entry.
        if (entry.empty()) {
            continue;
        }
        if (equals == std::wstring::npos) {
            if (plain.empty()) {
                plain = entry;
            }
            continue;
        }
        std::wstring name = entry.substr(0, equals);
        // An entry such as "http=" names no proxy, so the search goes on past it.
        if (_wcsicmp(name.c_str(), scheme) == 0 && equals + 1 < entry.size()) {
            return entry.substr(equals + 1);
        }
    }
    return plain;
}

}  // namespace

bool proxyScriptAsked(const ProxySettings& settings) {
    return settings.autoDetect || !settings.autoConfigUrl.empty();
}

bool proxySettingsUsed(const ProxySettings& settings) {
    return proxyScriptAsked(settings) || !settings.proxy.empty();
}

ProxyRoute fixedProxyRoute(const ProxySettings& settings, bool secure) {
    ProxyRoute route;
    route.proxy = proxyForScheme(settings.proxy, secure ? L"https" : L"http");
    if (!route.proxy.empty()) {
        route.bypass = settings.bypass;
    }
    return route;
}

ProxyRoute scriptProxyRoute(bool namedProxy, const wchar_t* proxy, const wchar_t* bypass) {
    ProxyRoute route;
    if (namedProxy && proxy && *proxy) {
        route.proxy = proxy;
        route.bypass = bypass ? bypass : L"";
    }
    return route;
}
