// Requests of a session that resolves the player's per-user settings
// itself: which go through the proxy (a loopback server that answers
// whole URLs) and which go straight to the server ("localhost", so that
// the two never share a host name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Http.h"
#include "net/HttpSessionInside.h"
#include "net/Sinks.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

struct ProxySession : ::testing::Test {
    std::string origin(const std::string& target) {
        return "http://localhost:" + std::to_string(server.port()) + target;
    }
    // "/" and the case's name, dashes for its spaces.
    static std::string pathOf(std::string name) {
        for (char& c : name) {
            c = c == ' ' ? '-' : c;
        }
        return "/" + name;
    }
    std::wstring proxyName() { return L"127.0.0.1:" + std::to_wstring(proxy.port()); }
    // The status of one GET of target through session, with the body
    // checked.
    int get(HttpSession* session, const std::string& target, const std::string& body) {
        TransferBuffer received = {};
        int status = 0;
        httpGet(session, nullptr, widen(origin(target)).c_str(), 0, &status, memorySink,
                &received);
        std::string bytes(received.data ? (const char*)received.data : "", received.size);
        free(received.data);
        EXPECT_EQ(body, bytes) << target;
        return status;
    }
    static size_t requestsFor(TestHttpServer& to, const std::string& target) {
        size_t count = 0;
        for (const TestHttpRequest& request : to.requests()) {
            count += request.target == target ? 1 : 0;
        }
        return count;
    }
    // Three requests for the case's own path under settings: all answered
    // by the proxy or all by the server, the host resolved once and its
    // proxy given at most one session.
    void expectRoute(const char* name, const ProxySettings& settings, bool proxied) {
        SCOPED_TRACE(name);
        std::string target = pathOf(name);
        proxy.setResource(origin(target), "via proxy");
        server.setResource(target, "direct");
        HttpSession* session = openHttpSessionWith(settings);
        ASSERT_NE(nullptr, session);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(200, get(session, target, proxied ? "via proxy" : "direct"));
        }
        EXPECT_EQ(1u, session->hosts.size());
        // A bypassed host still goes through the proxy's session, whose
        // bypass list WinHTTP applies.
        EXPECT_GE(1u, session->proxied.size());
        closeHttpSession(session);
        EXPECT_EQ(proxied ? 3u : 0u, requestsFor(proxy, origin(target)));
        EXPECT_EQ(proxied ? 0u : 3u, requestsFor(server, target));
    }
    TestHttpServer proxy;
    TestHttpServer server;
};

}  // namespace

TEST_F(ProxySession, FixedProxyForItsSchemeUnlessTheHostIsBypassed) {
    struct Case {
        const char* name;
        std::wstring proxy;
        std::wstring bypass;
        bool proxied;
    };
    const Case cases[] = {
        {"one proxy", proxyName(), L"", true},
        {"the http entry", L"https=127.0.0.1:1;http=" + proxyName(), L"", true},
        {"only an https proxy", L"https=" + proxyName(), L"", false},
        {"the host bypassed", proxyName(), L"*.example.com;localhost", false},
        {"names without a dot bypassed", proxyName(), L"<local>", false},
    };
    for (const Case& c : cases) {
        ProxySettings settings;
        settings.proxy = c.proxy;
        settings.bypass = c.bypass;
        expectRoute(c.name, settings, c.proxied);
    }
}

TEST_F(ProxySession, ScriptComesFirstAndTheFixedProxyStandsInForIt) {
    const std::string script =
        "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
        std::to_string(proxy.port()) + "\"; }\n";
    const std::string direct = "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n";
    server.setResource("/proxy.pac", script);
    server.setResource("/direct.pac", direct);
    struct Case {
        const char* name;
        const char* script;  // served by the server; "/none.pac" is not
        bool fixedProxy;
        bool proxied;
    };
    const Case cases[] = {
        {"a script naming the proxy", "/proxy.pac", false, true},
        {"a script going direct beside a fixed proxy", "/direct.pac", true, false},
        {"no script to be had: the fixed proxy", "/none.pac", true, true},
        {"no script to be had, no fixed proxy", "/none.pac", false, false},
    };
    for (const Case& c : cases) {
        ProxySettings settings;
        settings.autoConfigUrl = widen(origin(c.script));
        settings.proxy = c.fixedProxy ? proxyName() : L"";
        expectRoute(c.name, settings, c.proxied);
    }
}

TEST_F(ProxySession, WithoutSettingsRequestsGoAsBefore) {
    server.setResource("/a", "direct");
    HttpSession* session = openHttpSessionWith(ProxySettings());
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(200, get(session, "/a", "direct"));
    closeHttpSession(session);
    EXPECT_EQ(0u, proxy.requestCount());
}
