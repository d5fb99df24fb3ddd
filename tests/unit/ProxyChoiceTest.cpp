// Which proxy a request takes from the player's per-user settings.
#include <gtest/gtest.h>

#include "net/ProxyChoice.h"

// Entries are separated by semicolons or spaces, and scheme names match in either case. An entry
// for the request's own scheme beats a plain one wherever it stands:
// "all.lan:8080;http=web.lan:80" gives web.lan:80 for http. An empty "http=" counts as not named
// and falls back to the plain entry. An empty route means a direct connection.
TEST(ProxyChoice, FixedProxyIsTakenForItsSchemeWithItsBypassList) {
    struct Case {
        const wchar_t* proxy;
        bool secure;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"proxy.lan:3128", false, L"proxy.lan:3128"},
        {L"proxy.lan:3128", true, L"proxy.lan:3128"},
        {L"http=web.lan:80;https=tls.lan:443;ftp=ftp.lan:21", false, L"web.lan:80"},
        {L"http=web.lan:80;https=tls.lan:443;ftp=ftp.lan:21", true, L"tls.lan:443"},
        {L"HTTPS=tls.lan:443", true, L"tls.lan:443"},
        // Only another scheme's proxy: direct.
        {L"ftp=ftp.lan:21;socks=socks.lan:1080", false, L""},
        {L"https=tls.lan:443", false, L""},
        // A plain entry serves the schemes not named.
        {L"https=tls.lan:443 all.lan:8080", false, L"all.lan:8080"},
        {L"all.lan:8080;http=web.lan:80", false, L"web.lan:80"},
        {L"http=;all.lan:8080", false, L"all.lan:8080"},
        {L" ; ", false, L""},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        ProxySettings settings;
        settings.proxy = c.proxy;
        // Set for every case, so the direct ones prove that the list is dropped, not that it was
        // empty to begin with.
        settings.bypass = L"<local>;*.lan";
        ProxyRoute route = fixedProxyRoute(settings, c.secure);
        EXPECT_EQ(std::wstring(c.expected), route.proxy) << c.proxy << " secure " << c.secure;
        // The bypass list goes with a proxy only.
        EXPECT_EQ(route.proxy.empty() ? L"" : settings.bypass, route.bypass) << c.proxy;
    }
}

// A script is asked for when detection is on or a script address is set, whether or not there is a
// fixed proxy. The settings count as used if a script is asked for or a fixed proxy is given; with
// none of the three, neither holds.
TEST(ProxyChoice, ScriptComesFirstAndNothingMeansAsBefore) {
    struct Case {
        bool autoDetect;
        const wchar_t* script;
        const wchar_t* proxy;
        bool scriptAsked;
        bool used;
    };
    const Case cases[] = {
        {false, L"", L"", false, false},
        {true, L"", L"", true, true},
        {false, L"http://wpad.lan/proxy.pac", L"", true, true},
        {false, L"", L"proxy.lan:3128", false, true},
        {true, L"http://wpad.lan/proxy.pac", L"proxy.lan:3128", true, true},
    };
    for (const Case& c : cases) {
        ProxySettings settings;
        settings.autoDetect = c.autoDetect;
        settings.autoConfigUrl = c.script;
        settings.proxy = c.proxy;
        EXPECT_EQ(c.scriptAsked, proxyScriptAsked(settings)) << c.autoDetect << c.script << c.proxy;
        EXPECT_EQ(c.used, proxySettingsUsed(settings)) << c.autoDetect << c.script << c.proxy;
    }
}

// The first argument tells whether the script named a proxy. A list of several is passed on whole,
// with the backup still in it, and a null bypass becomes an empty string.
TEST(ProxyChoice, ScriptAnswerNamesAProxyOrGoesDirect) {
    ProxyRoute named = scriptProxyRoute(true, L"proxy.lan:3128;backup.lan:3128", L"*.internal");
    EXPECT_EQ(L"proxy.lan:3128;backup.lan:3128", named.proxy);
    EXPECT_EQ(L"*.internal", named.bypass);
    ProxyRoute noBypass = scriptProxyRoute(true, L"proxy.lan:3128", nullptr);
    EXPECT_EQ(L"proxy.lan:3128", noBypass.proxy);
    EXPECT_EQ(L"", noBypass.bypass);
    // "DIRECT" from the script, or a named type without a name.
    for (ProxyRoute direct : {scriptProxyRoute(false, L"proxy.lan:3128", L"x"),
                              scriptProxyRoute(true, L"", L"x"),
                              scriptProxyRoute(true, nullptr, nullptr)}) {
        EXPECT_EQ(L"", direct.proxy);
        // The bypass "x" given with two of these answers must not survive without a proxy.
        EXPECT_EQ(L"", direct.bypass);
    }
}
