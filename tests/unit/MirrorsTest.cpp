// Mirrors: which base a request goes to next, and whole runs whose server is
// dead, damages what it sends or hangs, against loopback servers.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/Startup.h"
#include "net/Http.h"
#include "update/Mirrors.h"
#include "update/UpdateWorker.h"
#include "ChunkedSite.h"
#include "GameServer.h"
#include "TestSigning.h"
#include "TestSupport.h"

namespace {

const size_t MiB = 1048576;

std::vector<GameFile> mirroredGame() {
    return {
        {"game.exe", patternBytes(70000, 11)},
        {"data/a.pak", patternBytes(3 * MiB + 17, 12)},
        {"data/b.pak", patternBytes(4096, 13)},
        {"data/c.pak", patternBytes(200000, 14)},
        {"maps/one.map", patternBytes(90000, 15)},
        {"maps/two.map", patternBytes(1000, 16)},
    };
}

// The game's files and manifest, each file with one byte changed.
void publishDamaged(TestHttpServer& server, const std::vector<GameFile>& files, int version) {
    for (const GameFile& file : files) {
        std::string bytes = file.bytes;
        if (!bytes.empty()) {
            bytes[bytes.size() / 2] ^= 0x5a;
        }
        server.setResource(clientTarget(file.path), bytes);
    }
    server.setResource("/manifest.txt", GameServer::manifestFor(files, version));
}

// A loopback port that takes connections into its backlog and never
// answers them: a server that hangs.
struct SilentListener {
    SilentListener() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr*)&address, sizeof(address));
        listen(listener, 64);
        int length = sizeof(address);
        getsockname(listener, (sockaddr*)&address, &length);
        url = L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/";
    }
    ~SilentListener() {
        closesocket(listener);
        WSACleanup();
    }
    SOCKET listener;
    std::wstring url;
};

std::wstring deadUrl() {
    return L"http://127.0.0.1:" + std::to_wstring(unusedLoopbackPort()) + L"/";
}

size_t clientRequestCount(TestHttpServer& server) {
    size_t count = 0;
    for (const TestHttpRequest& request : server.requests()) {
        count += request.target.compare(0, 8, "/client/") == 0 ? 1 : 0;
    }
    return count;
}


// The requests for target from the from-th request on.
std::vector<TestHttpRequest> requestsFor(TestHttpServer& server, const std::string& target,
                                         size_t from = 0) {
    std::vector<TestHttpRequest> all = server.requests();
    std::vector<TestHttpRequest> found;
    for (size_t i = from; i < all.size(); i++) {
        if (all[i].target == target) {
            found.push_back(all[i]);
        }
    }
    return found;
}
}  // namespace

TEST(MirrorUrl, TakesHttpAndHttpsBaseUrlsOnly) {
    struct Case {
        const wchar_t* value;
        const wchar_t* expected;  // null: refused
    } cases[] = {
        {L"http://m1.example/game", L"http://m1.example/game/"},
        {L"https://m2.example/", L"https://m2.example/"},
        {L"HTTPS://M3.example:8443/a/b", L"HTTPS://M3.example:8443/a/b/"},
        {L"", nullptr},
        {L"ftp://m.example/", nullptr},
        {L"m.example/game/", nullptr},
        {L"http://", nullptr},
        {L"http:///path/", nullptr},
        {L"http://m.example/a b/", nullptr},
    };
    for (const Case& c : cases) {
        std::wstring url;
        bool taken = mirrorBaseUrl(c.value, &url);
        EXPECT_EQ(c.expected != nullptr, taken) << c.value;
        if (taken && c.expected) {
            EXPECT_EQ(std::wstring(c.expected), url) << c.value;
        }
    }
    // Whole or not at all, like Url=.
    std::wstring longest = L"http://h/" + std::wstring(maxBaseUrlChars - 10, L'a');
    std::wstring url;
    EXPECT_TRUE(mirrorBaseUrl(longest.c_str(), &url));
    EXPECT_EQ(maxBaseUrlChars, url.size());
    EXPECT_FALSE(mirrorBaseUrl((longest + L"a").c_str(), &url));
}

TEST(ConfigMirrors, ValidLinesByNumberTheLastOfANumberWinning) {
    const char* config =
        "connections=3\n"
        "mirror2=http://two.example/game\r\n"
        "mirror1=https://one.example/\n"
        "mirror5=http://five.example/\n"
        "mirror3=not a url\n"
        "Mirror4=http://case.example/\n"
        "mirror2=http://two-later.example/\n"
        "mirror1 = http://spaced.example/\n"
        "mirror4=http://four.example";
    std::vector<std::wstring> expected = {L"https://one.example/", L"http://two-later.example/",
                                          L"http://four.example/"};
    EXPECT_EQ(expected, configMirrors(config));
    EXPECT_TRUE(configMirrors("").empty());
    EXPECT_TRUE(configMirrors("news=1\nmirror1=\n").empty());
}

TEST(MirrorOrder, HealthyFirstFewestFailuresFirstSpreadByStart) {
    struct Case {
        std::vector<int> failures;
        unsigned start;
        std::vector<int> expected;
    } cases[] = {
        {{0}, 0, {0}},
        // A lone server is never left.
        {{5}, 3, {0}},
        {{0, 0, 0}, 0, {0, 1, 2}},
        {{0, 0, 0}, 1, {1, 2, 0}},
        {{0, 0, 0}, 5, {2, 0, 1}},
        // Failed once: after the others; twice: left.
        {{1, 0, 0}, 0, {1, 2, 0}},
        {{2, 0, 0}, 0, {1, 2}},
        {{2, 0, 0}, 1, {2, 1}},
        {{2, 1, 0}, 7, {2, 1}},
        {{2, 2, 2}, 0, {}},
        {{1, 1, 0, 0}, 1, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, mirrorOrder(c.failures, c.start))
            << "failures " << ::testing::PrintToString(c.failures) << " start " << c.start;
    }
}

TEST(NextBase, UntriedFirstThenRetriedNeverOneThatLacksIt) {
    struct Case {
        std::vector<int> order;
        unsigned tried;
        unsigned lacking;
        int expected;
    } cases[] = {
        {{0}, 0, 0, 0},
        {{0}, 1, 0, 0},  // a lone server is asked again
        {{0}, 0, 1, -1},
        {{2, 0, 1}, 0, 0, 2},
        {{2, 0, 1}, 4, 0, 0},
        {{2, 0, 1}, 7, 0, 2},
        {{2, 0, 1}, 4, 1, 1},
        {{2, 0, 1}, 0, 7, -1},
        {{}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, nextBase(c.order, c.tried, c.lacking))
            << ::testing::PrintToString(c.order) << " tried " << c.tried << " lacking "
            << c.lacking;
    }
}

TEST(Mirrors, ReadFromLauncherIni) {
    struct Case {
        const char* ini;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"[Launcher]\r\nUrl=http://a/\r\n", {}},
        {"[Launcher]\r\nUrl=http://a/\r\nMirror1=http://m1/x\r\nMirror2=https://m2/\r\n",
         {L"http://m1/x/", L"https://m2/"}},
        // Gaps and values that are no base URL are skipped; Mirror5 is not read.
        {"[Launcher]\r\nMirror4=http://m4/\r\nMirror2=file://m2/\r\nMirror3=http://m3/\r\n"
         "Mirror5=http://m5/\r\n",
         {L"http://m3/", L"http://m4/"}},
        {"[Other]\r\nMirror1=http://m1/\r\n", {}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ASSERT_TRUE(writeFileBytes(folder.file(L"launcher.ini"), c.ini));
        wchar_t mirrors[maxListedMirrors][maxBaseUrlChars + 1];
        int count = readMirrors(folder.path.c_str(), mirrors);
        std::vector<std::wstring> read(mirrors, mirrors + count);
        EXPECT_EQ(c.expected, read) << c.ini;
    }
}

struct MirrorRun : ::testing::Test {
    void SetUp() override {
        saved = transferPace;
        transferPace.mirrorWaitMs = hangBoundMs;
        {
            StateLockHold hold;
            launcher.connections = 4;
        }
        g.publish(files, 3);
    }
    void TearDown() override { transferPace = saved; }

    // A run of the game folder from url, then the mirrors, as the front-end
    // hands them over; waits for the artwork loader, which asks g.server.
    RunOutcome runFrom(const std::wstring& url, const std::vector<std::wstring>& mirrors) {
        RunOutcome outcome;
        {
            HttpSessionHold http;
            RunContext run = g.context(http.session);
            run.baseUrl = url.c_str();
            run.mirrors = mirrors;
            RunRequest request = {OrdinaryRun, nullptr};
            ULONGLONG started = GetTickCount64();
            outcome = runUpdate(run, request);
            elapsedMs = GetTickCount64() - started;
        }
        g.server.waitIdle(15000);
        return outcome;
    }

    void expectGameInPlace() {
        for (const GameFile& file : files) {
            std::string bytes;
            EXPECT_TRUE(readFileBytes(g.gamePath(file.path), &bytes)) << file.path;
            EXPECT_TRUE(bytes == file.bytes) << file.path;
        }
        EXPECT_EQ(0, launcher.statusIsError) << narrow(launcher.statusText);
    }

    static const DWORD hangBoundMs = 2000;
    TransferPace saved;
    std::vector<GameFile> files = mirroredGame();
    GameServer g;
    ULONGLONG elapsedMs = 0;
};

TEST_F(MirrorRun, DeadServerAndDamagingMirrorGiveWayToAGoodMirror) {
    TestHttpServer damaging;
    publishDamaged(damaging, files, 3);
    RunOutcome outcome = runFrom(deadUrl(), {damaging.baseUrl(), g.baseUrl});
    EXPECT_EQ(RunUpdated, outcome.result);
    expectGameInPlace();
    // The damaging mirror served the texts, then was left after two files
    // (transfers already on their way to it when it was left finish there).
    EXPECT_GE(clientRequestCount(damaging), 2u);
    EXPECT_LE(clientRequestCount(damaging), 2u + 4u);
    // Every file came from the good mirror, each at once after its damage.
    EXPECT_GE(clientRequestCount(g.server), files.size());
    EXPECT_LE(clientRequestCount(g.server), files.size());
}

TEST_F(MirrorRun, AServerThatHangsCostsTheBoundOnce) {
    struct Case {
        const char* name;
        bool deadServerFirst;  // Url= a closed port, the hanging mirror next
    } cases[] = {{"hanging Url=", false}, {"dead Url=, hanging first mirror", true}};
    for (const Case& c : cases) {
        SilentListener hanging;
        deleteTree(g.gameDir);
        createFolders(g.gameDir);
        std::vector<std::wstring> mirrors = {g.baseUrl};
        std::wstring url = hanging.url;
        if (c.deadServerFirst) {
            mirrors.insert(mirrors.begin(), hanging.url);
            url = deadUrl();
        }
        RunOutcome outcome = runFrom(url, mirrors);
        EXPECT_EQ(RunUpdated, outcome.result) << c.name;
        expectGameInPlace();
        // The hang costs the bound once, for the first text: then the
        // mirror that answered goes first. Never the minute a lone server
        // is given.
        EXPECT_GE(elapsedMs, hangBoundMs - 500u) << c.name;
        EXPECT_LT(elapsedMs, hangBoundMs + 3500u) << c.name;
    }
}

TEST_F(MirrorRun, EveryBaseDeadFailsWithTheServerText) {
    SilentListener hanging;
    RunOutcome outcome = runFrom(deadUrl(), {deadUrl(), hanging.url});
    EXPECT_EQ(RunUnreachable, outcome.result);
    EXPECT_STREQ(L"Cannot reach the update server. You can still start the game, or press Retry.",
                 launcher.statusText);
    EXPECT_EQ(1, launcher.statusIsError);
    // Two texts find the hanging mirror before it is left.
    EXPECT_LT(elapsedMs, 2 * hangBoundMs + 3500u);
}

TEST_F(MirrorRun, ConfigMirrorsTakeOverFromAServerThatFails) {
    // The server gives its config, naming the mirror, and 503 for the rest.
    TestHttpServer failing;
    failing.setResource("/launcher/config.txt",
                        "connections=2\nmirror1=" + narrow(g.baseUrl) + "\n");
    TestHttpResponse unavailable;
    unavailable.status = 503;
    failing.setResource("/manifest.txt", unavailable);
    for (const GameFile& file : files) {
        failing.setResource(clientTarget(file.path), unavailable);
    }
    RunOutcome outcome = runFrom(failing.baseUrl(), {});
    EXPECT_EQ(RunUpdated, outcome.result);
    expectGameInPlace();
    EXPECT_LE(clientRequestCount(failing), 2u + 2u);
}

namespace {

// The Range header's first and last byte.
bool rangeOf(const TestHttpRequest& request, uint64_t* first, uint64_t* last) {
    unsigned long long a = 0, b = 0;
    if (sscanf(request.header("Range").c_str(), "bytes=%llu-%llu", &a, &b) != 2) {
        return false;
    }
    *first = a;
    *last = b;
    return true;
}


}  // namespace

// A patch by chunks whose list or pack fails on the server: the mirror
// sends them, a cut range from where it stopped; only bytes of the wrong
// content send the archive whole, from the mirror.
TEST(MirrorChunks, ListsAndRangesComeFromTheMirrorWhenTheServerFails) {
    enum Fault { Unavailable, Missing, CutRange, DamagedPack };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"503", Unavailable}, {"404", Missing}, {"cut", CutRange},
                 {"damaged", DamagedPack}};
    for (const auto& c : cases) {
        GameServer g;
        std::string archive = patternBytes(8 * MiB, 7);
        std::vector<GameFile> first = {{"data/world.pak", archive}, {"game.exe", "exe"}};
        g.publish(first, 1);
        ChunkedSite installed = publishChunks({}, {archive});
        serveChunks(g.server, installed);
        g.run();

        std::string patched = patchBytes(archive, 2, 65536, 0, 65536);
        std::vector<GameFile> second = {{"data/world.pak", patched}, {"game.exe", "exe2"}};
        g.publish(second, 2);
        ChunkedSite site = publishChunks({archive}, {patched});
        serveChunks(g.server, site);
        TestHttpServer mirror;
        serveChunks(mirror, installed);
        serveChunks(mirror, site);
        for (const GameFile& file : second) {
            mirror.setResource(clientTarget(file.path), file.bytes);
        }
        mirror.setResource("/manifest.txt", GameServer::manifestFor(second, 2));

        std::string pack = packTarget(site, 1);
        TestHttpResponse fault;
        if (c.fault == Unavailable || c.fault == Missing) {
            fault.status = c.fault == Unavailable ? 503 : 404;
            g.server.setResource(listTarget(patched), fault);
            g.server.setResource(pack, fault);
        } else if (c.fault == CutRange) {
            fault.body = site.packs[1];
            fault.cutAfter = 1000;
            g.server.setResource(pack, fault);
        } else {
            fault.body = site.packs[1];
            fault.body[fault.body.size() / 2] ^= 1;
            g.server.setResource(pack, fault);
        }

        if (c.fault == CutRange) {
            // Whichever base a range starts on, the server cuts it once.
            TestHttpResponse unavailable;
            unavailable.status = 503;
            mirror.queueResponse(pack, unavailable);
        }
        size_t serverBefore = g.server.requestCount();
        {
            HttpSessionHold http;
            RunContext run = g.context(http.session);
            run.mirrors = {mirror.baseUrl()};
            RunRequest request = {OrdinaryRun, nullptr};
            EXPECT_EQ(RunUpdated, runUpdate(run, request).result) << c.name;
        }
        g.server.waitIdle(15000);
        std::string bytes;
        EXPECT_TRUE(readFileBytes(g.gamePath("data/world.pak"), &bytes) && bytes == patched)
            << c.name;
        std::vector<TestHttpRequest> fromServer = requestsFor(g.server, pack, serverBefore);
        EXPECT_TRUE(requestsFor(g.server, "/client/data/world.pak", serverBefore).empty())
            << c.name;
        size_t wholeFromMirror = requestsFor(mirror, "/client/data/world.pak").size();
        std::vector<TestHttpRequest> fromMirror = requestsFor(mirror, pack);
        if (c.fault == DamagedPack) {
            // Ranges that start on the mirror build the file; one that met
            // the damage sends it whole, from the mirror.
            EXPECT_EQ(fromServer.empty() ? 0u : 1u, wholeFromMirror) << c.name;
            continue;
        }
        EXPECT_EQ(0u, wholeFromMirror) << c.name;
        ASSERT_FALSE(fromMirror.empty()) << c.name;
        if (c.fault != CutRange) {
            continue;
        }
        // Each cut range goes on from where the server's answer stopped.
        ASSERT_FALSE(fromServer.empty());
        std::vector<TestHttpRequest> asked = fromMirror;
        asked.insert(asked.end(), fromServer.begin(), fromServer.end());
        for (const TestHttpRequest& cut : fromServer) {
            uint64_t first = 0, last = 0;
            ASSERT_TRUE(rangeOf(cut, &first, &last));
            EXPECT_EQ(1000u, cut.bodyBytesSent);
            bool resumed = false;
            for (const TestHttpRequest& next : asked) {
                uint64_t nextFirst = 0, nextLast = 0;
                resumed = resumed || (rangeOf(next, &nextFirst, &nextLast) &&
                                      nextFirst == first + 1000 && nextLast == last);
            }
            EXPECT_TRUE(resumed) << cut.header("Range");
        }
    }
}

// With keys built in, a mirror whose manifest its signature does not vouch
// for (every body it sends is damaged, the signatures are the publisher's)
// counts as failed: the next one's signed manifest is as good.
TEST_F(MirrorRun, SignedManifestThatAMirrorDamagedGoesToTheNext) {
    TestKeyPair publisher;
    setTrustedKeysForTest({publisher.publicText});
    std::string manifest = GameServer::manifestFor(files, 3, false, true);
    std::string signature = publisher.signatureFile("manifest.txt", manifest);
    g.server.setResource("/manifest.txt", manifest);
    g.server.setResource("/manifest.txt.sig", signature);
    TestHttpServer damaging;
    publishDamaged(damaging, files, 3);
    std::string damagedManifest = manifest;
    damagedManifest[damagedManifest.size() / 2] ^= 0x01;
    damaging.setResource("/manifest.txt", damagedManifest);
    damaging.setResource("/manifest.txt.sig", signature);

    RunOutcome outcome = runFrom(deadUrl(), {damaging.baseUrl(), g.baseUrl});
    setTrustedKeysForTest({});
    EXPECT_EQ(RunUpdated, outcome.result);
    expectGameInPlace();
    EXPECT_EQ(1u, requestsFor(damaging, "/manifest.txt").size());
    EXPECT_EQ(0u, clientRequestCount(damaging));
}

// Healthy bases share the files of one run: the k-th file starts on the
// k-th base, and each file is fetched once.
TEST_F(MirrorRun, FilesSpreadOverHealthyBases) {
    TestHttpServer second;
    for (const GameFile& file : files) {
        second.setResource(clientTarget(file.path), file.bytes);
    }
    second.setResource("/manifest.txt", GameServer::manifestFor(files, 3));
    RunOutcome outcome = runFrom(g.baseUrl, {second.baseUrl()});
    EXPECT_EQ(RunUpdated, outcome.result);
    expectGameInPlace();
    size_t fromServer = clientRequestCount(g.server);
    size_t fromMirror = clientRequestCount(second);
    EXPECT_EQ(files.size() / 2, fromServer);
    EXPECT_EQ(files.size() - files.size() / 2, fromMirror);
}
