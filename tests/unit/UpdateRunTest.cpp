// Whole update runs against a loopback server: the folder, the cache file,
// the status line, the phase and the counters at the end of each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "update/FileTransfer.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"

namespace {

const size_t MiB = 1048576;

// Nested folders, a path with a space and non-ASCII letters, an empty file
// and one of several MiB.
std::vector<GameFile> smallGame() {
    return {
        {"duskgame.exe", patternBytes(70000, 1)},
        {"data/pak/a.pak", patternBytes(5 * MiB + 123, 2)},
        {"data/pak/b.pak", patternBytes(4096, 3)},
        {"Sav\xC3\xA9 Games/\xC3\x84rger \xE2\x82\xAC.txt", patternBytes(333, 4)},
        {"empty.cfg", ""},
        {"a/b/c/d/deep.txt", "deep\n"},
    };
}

// The four requests that open a run, starting at from.
std::vector<std::string> firstOfRun(const std::vector<std::string>& targets, size_t from) {
    if (from + 4 > targets.size()) {
        return targets;
    }
    return std::vector<std::string>(targets.begin() + from, targets.begin() + from + 4);
}

uint64_t totalSize(const std::vector<GameFile>& files) {
    uint64_t total = 0;
    for (const GameFile& file : files) {
        total += file.bytes.size();
    }
    return total;
}

struct UpdateRun : ::testing::Test {
    void expectFolderHolds(const std::vector<GameFile>& files) {
        for (const GameFile& file : files) {
            std::string bytes;
            ASSERT_TRUE(readFileBytes(g.gamePath(file.path), &bytes)) << file.path;
            EXPECT_TRUE(bytes == file.bytes) << file.path << " differs";
            EXPECT_FALSE(fileExists(g.gamePath(file.path + ".tarndl"))) << file.path;
        }
    }
    std::string expectedCache(const std::vector<GameFile>& files) {
        std::string text;
        for (const GameFile& file : files) {
            text += g.expectedCacheLine(file);
        }
        return text;
    }
    void expectFinished(const wchar_t* text, uint64_t needBytes) {
        StateLockHold hold;
        EXPECT_STREQ(text, launcher.statusText);
        EXPECT_EQ(0, launcher.statusIsError);
        EXPECT_EQ(Ready, launcher.updatePhase);
        EXPECT_EQ(0u, launcher.fileBytesDone);
        EXPECT_EQ(0u, launcher.fileBytesTotal);
        EXPECT_STREQ(L"", launcher.currentFile);
        EXPECT_EQ(needBytes, launcher.totalBytesDone);
        EXPECT_EQ(needBytes, launcher.totalBytesTotal);
    }
    std::vector<TestHttpRequest> requestsFor(const std::string& target) {
        std::vector<TestHttpRequest> found;
        for (const TestHttpRequest& request : g.server.requests()) {
            if (request.target == target) {
                found.push_back(request);
            }
        }
        return found;
    }
    GameServer g;
};

}  // namespace

TEST_F(UpdateRun, FirstInstallFillsAFreshFolder) {
    std::vector<GameFile> files = smallGame();
    g.publish(files, 12);
    // One transfer at a time: the requests go out in manifest order.
    g.server.setResource("/launcher/config.txt", "connections=1\n");
    g.run();

    expectFinished(L"Update finished (version 12). Have fun!", totalSize(files));
    EXPECT_EQ(12, loadManifestVersion());
    expectFolderHolds(files);
    EXPECT_EQ(expectedCache(files), g.cacheText());

    // Each file once, at its encoded path, from the start; the empty one is
    // made locally without a request.
    std::vector<std::string> expected = {
        "/client/duskgame.exe", "/client/data/pak/a.pak", "/client/data/pak/b.pak",
        "/client/Sav%C3%A9%20Games/%C3%84rger%20%E2%82%AC.txt", "/client/a/b/c/d/deep.txt"};
    EXPECT_EQ(expected, g.clientRequests());
    for (const TestHttpRequest& request : g.server.requests()) {
        EXPECT_FALSE(request.hasHeader("Range")) << request.target;
    }
    EXPECT_EQ((std::vector<std::string>{"/launcher/config.txt", "/launcher/news.txt",
                                        "/launcher/strings.txt", "/manifest.txt"}),
              firstOfRun(g.runRequests(), 0));
}

TEST_F(UpdateRun, VersionNameFromTheConfigurationNamesTheUpdate) {
    g.server.setResource("/launcher/config.txt", "versionname=Autumn 1.2\ntitle=Dusk\n");
    g.server.setResource("/launcher/news.txt", "Line one\r\nLine two");
    std::vector<GameFile> files = {{"a.dat", "aaaa"}, {"b.dat", "bbbbbbbb"}};
    g.publish(files, 3);
    g.run();
    expectFinished(L"Update finished (Autumn 1.2). Have fun!", 12);
    StateLockHold hold;
    EXPECT_STREQ(L"Dusk", launcher.gameTitle);
    EXPECT_STREQ(L"Line one\r\nLine two", launcher.newsText);
}

// With a complete cache, a current folder is judged from attributes alone:
// every file is held open without sharing, so a single read would fail the
// check and show up as a download.
TEST_F(UpdateRun, SecondRunDecidesFromTheCacheWithoutReadingAFile) {
    std::vector<GameFile> files = smallGame();
    g.publish(files, 12);
    g.run();
    std::string cacheAfterFirst = g.cacheText();
    size_t requestsAfterFirst = g.server.requestCount();

    std::vector<HANDLE> held;
    for (const GameFile& file : files) {
        HANDLE h = CreateFileW(g.gamePath(file.path).c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << file.path;
        held.push_back(h);
    }
    g.run();
    for (HANDLE h : held) {
        CloseHandle(h);
    }

    expectFinished(L"Your game is up to date (version 12).", 0);
    // Configuration, news, texts, manifest and the six pictures; nothing
    // else.
    EXPECT_EQ(requestsAfterFirst + 10, g.server.requestCount());
    std::vector<std::string> all = g.runRequests();
    EXPECT_EQ((std::vector<std::string>{"/launcher/config.txt", "/launcher/news.txt",
                                        "/launcher/strings.txt", "/manifest.txt"}),
              firstOfRun(all, all.size() - 4));
    EXPECT_EQ(cacheAfterFirst, g.cacheText());
}

TEST_F(UpdateRun, ChangedFilesAreTheOnlyDownloads) {
    std::vector<GameFile> files = smallGame();
    g.publish(files, 12);
    g.run();
    size_t before = g.clientRequests().size();

    // One file with new content of the same size (the cache record's digest
    // decides), one of a new size, and one new file.
    files[2].bytes = patternBytes(4096, 99);
    files[5].bytes = "deeper\n";
    files.push_back({"data/new.pak", patternBytes(1000, 5)});
    g.publish(files, 13);
    g.run();

    uint64_t changed = 4096 + 7 + 1000;
    expectFinished(L"Update finished (version 13). Have fun!", changed);
    std::vector<std::string> requests = g.clientRequests();
    std::vector<std::string> fetched(requests.begin() + before, requests.end());
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ((std::vector<std::string>{"/client/a/b/c/d/deep.txt", "/client/data/new.pak",
                                        "/client/data/pak/b.pak"}),
              fetched);
    expectFolderHolds(files);
    EXPECT_EQ(expectedCache(files), g.cacheText());
}

// A file touched without a change of content is hashed, kept, and its new
// time recorded.
TEST_F(UpdateRun, NewTimeSameContentIsHashedAndKept) {
    std::vector<GameFile> files = {{"a.dat", patternBytes(5000, 1)}, {"b.dat", "bb"}};
    g.publish(files, 1);
    g.run();
    size_t before = g.clientRequests().size();

    HANDLE h = CreateFileW(g.gamePath("a.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FILETIME later = {0x12345678, 0x01DA0000};
    SetFileTime(h, nullptr, nullptr, &later);
    CloseHandle(h);
    g.run();

    expectFinished(L"Your game is up to date (version 1).", 0);
    EXPECT_EQ(before, g.clientRequests().size());
    EXPECT_EQ(expectedCache(files), g.cacheText());
    EXPECT_NE(std::string::npos, g.cacheText().find(" 5000 " + std::to_string(
        ((unsigned long long)later.dwHighDateTime << 32) | later.dwLowDateTime) + " a.dat\n"));
}

TEST_F(UpdateRun, PartialFileIsResumedWithARangeRequest) {
    std::vector<GameFile> files = {{"data/big.pak", patternBytes(300000, 7)}};
    g.publish(files, 2);
    CreateDirectoryW(g.gamePath("data").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(g.gamePath("data/big.pak.tarndl"), files[0].bytes.substr(0, 100000)));
    g.run();

    expectFinished(L"Update finished (version 2). Have fun!", 300000);
    std::vector<TestHttpRequest> requests = g.server.requests();
    std::vector<TestHttpRequest> client;
    for (const TestHttpRequest& request : requests) {
        if (request.target == "/client/data/big.pak") {
            client.push_back(request);
        }
    }
    ASSERT_EQ(1u, client.size());
    EXPECT_EQ("bytes=100000-", client[0].header("Range"));
    EXPECT_EQ(206, client[0].status);
    EXPECT_EQ(200000u, client[0].bodyBytesSent);
    expectFolderHolds(files);
}

// A server that ignores ranges: the partial file is dropped and the second
// attempt fetches the file whole, at once.
TEST_F(UpdateRun, WholeAnswerToARangeRequestStartsAgainFromZero) {
    std::vector<GameFile> files = {{"big.pak", patternBytes(300000, 7)}};
    g.publish(files, 2);
    TestHttpResponse ignoring;
    ignoring.body = files[0].bytes;
    ignoring.honourRange = false;
    g.server.setResource("/client/big.pak", ignoring);
    ASSERT_TRUE(writeFileBytes(g.gamePath("big.pak.tarndl"), files[0].bytes.substr(0, 1000)));
    ULONGLONG start = GetTickCount64();
    g.run();

    expectFinished(L"Update finished (version 2). Have fun!", 300000);
    std::vector<TestHttpRequest> client = requestsFor("/client/big.pak");
    ASSERT_EQ(2u, client.size());
    EXPECT_EQ("bytes=1000-", client[0].header("Range"));
    EXPECT_EQ(200, client[0].status);
    EXPECT_FALSE(client[1].hasHeader("Range"));
    EXPECT_LT(GetTickCount64() - start, 1400u) << "paused between the attempts";
    expectFolderHolds(files);
}

// A connection that breaks off: the bytes stay, and the next attempt, after
// the pause, asks for the rest.
TEST_F(UpdateRun, BrokenTransferIsResumedByTheNextAttempt) {
    std::vector<GameFile> files = {{"big.pak", patternBytes(200000, 8)}};
    g.publish(files, 2);
    TestHttpResponse cut;
    cut.body = files[0].bytes;
    cut.cutAfter = 50000;
    g.server.queueResponse("/client/big.pak", cut);
    g.run();

    expectFinished(L"Update finished (version 2). Have fun!", 200000);
    std::vector<TestHttpRequest> client = requestsFor("/client/big.pak");
    ASSERT_EQ(2u, client.size());
    EXPECT_FALSE(client[0].hasHeader("Range"));
    EXPECT_EQ("bytes=50000-", client[1].header("Range"));
    expectFolderHolds(files);
}

// A big file from its start is written in blocks, hashed and flushed on
// other threads: a damaged body is still caught by the digest taken on the
// way, and a connection cut inside a block still leaves every byte that
// came for the resume.
TEST_F(UpdateRun, BigFileWrittenInBlocksCatchesDamageAndResumesAfterEveryByte) {
    std::vector<GameFile> files = {{"huge.pak", patternBytes((size_t)hashedWriteMinSize + 3, 9)}};
    g.publish(files, 2);
    TestHttpResponse damaged;
    damaged.body = files[0].bytes;
    damaged.body[damaged.body.size() / 2] ^= 0x40;
    g.server.queueResponse("/client/huge.pak", damaged);
    TestHttpResponse cut;
    cut.body = files[0].bytes;
    cut.cutAfter = 40 * MiB + 5;
    g.server.queueResponse("/client/huge.pak", cut);
    g.run();

    expectFinished(L"Update finished (version 2). Have fun!", files[0].bytes.size());
    std::vector<TestHttpRequest> client = requestsFor("/client/huge.pak");
    ASSERT_EQ(3u, client.size());
    EXPECT_FALSE(client[0].hasHeader("Range"));
    EXPECT_FALSE(client[1].hasHeader("Range")) << "the damaged file was resumed";
    EXPECT_EQ("bytes=" + std::to_string(40 * MiB + 5) + "-", client[2].header("Range"));
    expectFolderHolds(files);
}

TEST_F(UpdateRun, MissingFileOnTheServerEndsThePassAndTheCacheListsOnlyTheFirst) {
    std::vector<GameFile> files = {{"one.dat", patternBytes(1000, 1)},
                                   {"two.dat", patternBytes(2000, 2)},
                                   {"three.dat", patternBytes(3000, 3)},
                                   {"four.dat", patternBytes(4000, 4)},
                                   {"five.dat", patternBytes(5000, 5)}};
    g.publish(files, 4);
    TestHttpResponse missing;
    missing.status = 404;
    g.server.setResource("/client/two.dat", missing);
    // One at a time, so that no later file is in flight when two.dat fails.
    launcher.connections = 1;
    g.run();

    expectRunFailed(L"The server does not have two.dat (ask the admin to publish again)");
    EXPECT_EQ((std::vector<std::string>{"/client/one.dat", "/client/two.dat"}),
              g.clientRequests());
    expectFolderHolds({files[0]});
    for (size_t i = 1; i < files.size(); i++) {
        EXPECT_FALSE(fileExists(g.gamePath(files[i].path))) << files[i].path;
    }
    EXPECT_EQ(expectedCache({files[0]}), g.cacheText());
    StateLockHold hold;
    EXPECT_EQ(1000u, launcher.totalBytesDone);
    EXPECT_EQ(15000u, launcher.totalBytesTotal);
}

TEST_F(UpdateRun, DamagedDownloadIsFetchedAgain) {
    std::vector<GameFile> files = {{"a.pak", patternBytes(100000, 1)}};
    g.publish(files, 2);
    std::string damaged = files[0].bytes;
    damaged[5000] ^= 0x20;
    TestHttpResponse bad;
    bad.body = damaged;
    g.server.queueResponse("/client/a.pak", bad);
    g.run();

    expectFinished(L"Update finished (version 2). Have fun!", 100000);
    EXPECT_EQ(2u, g.clientRequests().size());
    expectFolderHolds(files);
}

// Three damaged downloads: the player's old file stays as it was.
TEST_F(UpdateRun, DamagedThreeTimesGivesUpAndKeepsTheOldFile) {
    std::vector<GameFile> files = {{"a.pak", patternBytes(100000, 1)}};
    g.publish(files, 2);
    ASSERT_TRUE(writeFileBytes(g.gamePath("a.pak"), "old content"));
    std::string damaged = files[0].bytes;
    damaged[99999] ^= 1;
    g.server.setResource("/client/a.pak", damaged);
    g.run();

    expectRunFailed(L"a.pak was damaged while downloading - press Retry");
    EXPECT_EQ(3u, g.clientRequests().size());
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("a.pak"), &bytes));
    EXPECT_EQ("old content", bytes);
    EXPECT_FALSE(fileExists(g.gamePath("a.pak.tarndl")));
    EXPECT_EQ("", g.cacheText());
    StateLockHold hold;
    EXPECT_EQ(0u, launcher.totalBytesDone);
}

// The game holds its file open: the verified download waits beside it, and
// the next run moves it in without fetching it again.
TEST_F(UpdateRun, TargetHeldOpenIsNotReplacedAndTheDownloadWaits) {
    std::vector<GameFile> files = {{"game.dll", patternBytes(20000, 1)},
                                   {"later.dat", patternBytes(10, 2)}};
    g.publish(files, 2);
    ASSERT_TRUE(writeFileBytes(g.gamePath("game.dll"), "old"));
    // One at a time: later.dat waits behind the failing move.
    launcher.connections = 1;
    HANDLE held = CreateFileW(g.gamePath("game.dll").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ULONGLONG start = GetTickCount64();
    g.run();
    ULONGLONG took = GetTickCount64() - start;
    CloseHandle(held);

    expectRunFailed(L"Cannot replace game.dll - close the game and press Retry");
    EXPECT_GE(took, 4500u);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("game.dll"), &bytes));
    EXPECT_EQ("old", bytes);
    ASSERT_TRUE(readFileBytes(g.gamePath("game.dll.tarndl"), &bytes));
    EXPECT_TRUE(bytes == files[0].bytes);
    EXPECT_FALSE(fileExists(g.gamePath("later.dat")));
    EXPECT_EQ("", g.cacheText());

    size_t before = g.clientRequests().size();
    g.run();
    expectFinished(L"Update finished (version 2). Have fun!", 20010);
    std::vector<std::string> requests = g.clientRequests();
    EXPECT_EQ((std::vector<std::string>{"/client/later.dat"}),
              std::vector<std::string>(requests.begin() + before, requests.end()));
    expectFolderHolds(files);
}

// Closing during the check pass: no download, no cache write, no final
// status or phase. The two missing files are decided before any hashing
// starts, so the status counts them as finished.
TEST_F(UpdateRun, StopDuringTheCheckPassWritesNoCache) {
    std::vector<GameFile> files = {{"huge.pak", patternBytes(24 * MiB, 1)},
                                   {"b.dat", "b"},
                                   {"c.dat", "c"}};
    g.publish(files, 5);
    ASSERT_TRUE(writeFileBytes(g.gamePath("huge.pak"), files[0].bytes));
    CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(g.cachePath(), "earlier cache\n"));
    StopWhen stop(g.cancel.get(), [] {
        return statusNow().compare(0, 19, L"Checking game files") == 0 && fileBytesDoneNow() > 0;
    });
    g.runOnly();

    ASSERT_TRUE(stop.fired());
    EXPECT_EQ(L"Checking game files 2 / 3", statusNow());
    EXPECT_EQ(Working, loadPhase());
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ("earlier cache\n", g.cacheText());
    EXPECT_FALSE(fileExists(g.gamePath("b.dat")));
}

// Closing during a transfer: the cache lists the finished file, the partial
// file keeps what arrived, and the next run resumes it.
TEST_F(UpdateRun, StopDuringADownloadWritesTheCacheAndTheNextRunResumes) {
    std::vector<GameFile> files = {{"a.dat", patternBytes(3000, 1)},
                                   {"b.pak", patternBytes(1 * MiB, 2)},
                                   {"c.dat", patternBytes(3000, 3)}};
    g.publish(files, 6);
    TestHttpResponse slow;
    slow.body = files[1].bytes;
    slow.trickleChunk = 16384;
    slow.trickleDelayMs = 20;
    g.server.queueResponse("/client/b.pak", slow);
    // One at a time: c.dat has not started when the stop comes.
    launcher.connections = 1;
    {
        StopWhen stop(g.cancel.get(), [] {
            return statusNow() == L"Downloading 2 / 3: b.pak" && fileBytesDoneNow() >= 65536;
        });
        g.runOnly();
        ASSERT_TRUE(stop.fired());
    }
    EXPECT_EQ(L"Downloading 2 / 3: b.pak", statusNow());
    EXPECT_EQ(Working, loadPhase());
    EXPECT_EQ(expectedCache({files[0]}), g.cacheText());
    EXPECT_FALSE(fileExists(g.gamePath("b.pak")));
    EXPECT_FALSE(fileExists(g.gamePath("c.dat")));
    std::string partial;
    ASSERT_TRUE(readFileBytes(g.gamePath("b.pak.tarndl"), &partial));
    ASSERT_GE(partial.size(), 65536u);
    ASSERT_LT(partial.size(), files[1].bytes.size());
    EXPECT_TRUE(partial == files[1].bytes.substr(0, partial.size()));
    g.server.waitIdle();

    g.renewToken();
    g.run();
    expectFinished(L"Update finished (version 6). Have fun!", 1 * MiB + 3000);
    TestHttpRequest last = g.server.requests()[0];
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == "/client/b.pak") {
            last = request;
        }
    }
    EXPECT_EQ("bytes=" + std::to_string(partial.size()) + "-", last.header("Range"));
    expectFolderHolds(files);
    EXPECT_EQ(expectedCache(files), g.cacheText());
}

// The transfer requests a URL path of at most 2047 characters. A line whose
// download URL path would be longer is refused at parse time and never
// asked for; one of exactly 2047 is fetched. A base path of 992 characters
// leaves 1048 for the encoded path: two names of 58 euro signs of nine
// characters each (a Linux name holds 255 bytes), a slash and three more.
TEST_F(UpdateRun, DownloadUrlPathOf2047IsFetchedAndALongerOneRefused) {
    std::string base = "/" + std::string(990, 'b') + "/";
    g.baseUrl = g.server.url(base);
    wcscpy(launcher.baseUrl, g.baseUrl.c_str());
    std::string euros;
    for (int i = 0; i < 58; i++) {
        euros += "\xE2\x82\xAC";
    }
    std::vector<GameFile> files = {{euros + "/" + euros + "aaa", "fits"},
                                   {euros + "/" + euros + "aaaa", "too long"}};
    g.server.setResource(base + "manifest.txt", GameServer::manifestFor(files, 3));
    for (const GameFile& file : files) {
        g.server.setResource(base + clientTarget(file.path).substr(1), file.bytes);
    }
    g.run();

    expectFinished(L"Update finished (version 3). Have fun!", 4);
    expectFolderHolds({files[0]});
    EXPECT_FALSE(fileExists(g.gamePath(files[1].path)));
    std::vector<std::string> client;
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target.find("/client/") != std::string::npos) {
            client.push_back(request.target);
        }
    }
    ASSERT_EQ(1u, client.size());
    EXPECT_EQ(2047u, client[0].size());
    EXPECT_EQ(base + clientTarget(files[0].path).substr(1), client[0]);
}

// A version line and no valid file line: up to date, and the cache becomes
// empty.
TEST_F(UpdateRun, EmptyManifestIsUpToDateAndEmptiesTheCache) {
    struct Case {
        std::string manifest;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"version\t7\r\n", L"Your game is up to date (version 7)."},
        {"noise\nversion\t8\n" + md5Hex("") + "\t0\t../escape.dat\n",
         L"Your game is up to date (version 8)."},
    };
    CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        ASSERT_TRUE(writeFileBytes(g.cachePath(), "earlier cache\n"));
        {
            StateLockHold hold;
            launcher.totalBytesDone = 5;
            launcher.totalBytesTotal = 9;
        }
        g.server.setResource("/manifest.txt", c.manifest);
        g.run();
        expectFinished(c.status, 0);
        EXPECT_EQ("", g.cacheText());
        EXPECT_TRUE(g.clientRequests().empty());
    }
}

// Neither a version line nor an acceptable file line: not a manifest (a
// captive portal's page answered with 200). The run fails as unreachable;
// the folder, the cache and the version stay as they were.
TEST_F(UpdateRun, BodyThatIsNoManifestFailsAndLeavesTheCache) {
    std::vector<GameFile> files = {{"a.dat", "aaa"}, {"sub/b.dat", "bb"}};
    g.publish(files, 4);
    g.run();
    std::string cache = g.cacheText();
    ASSERT_EQ(expectedCache(files), cache);
    size_t requestsBefore = g.clientRequests().size();

    const std::string bodies[] = {
        "<!DOCTYPE html>\n<html><head><title>Sign in to Airport Wi-Fi</title></head>\n"
        "<body><form method=\"post\" action=\"/login\"><input name=\"room\"></form></body>"
        "</html>\n",
        "",
        "not a manifest\nversion 8\n",
        md5Hex("") + "\t0\t../escape.dat\n" + md5Hex("") + "\t0\tCON\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        g.server.setResource("/manifest.txt", body);
        g.run();
        expectRunFailed(L"Cannot reach the update server. You can still start the game, or press "
                     L"Retry.");
        EXPECT_EQ(cache, g.cacheText());
        EXPECT_EQ(4, loadManifestVersion());
        EXPECT_EQ(requestsBefore, g.clientRequests().size());
        expectFolderHolds(files);
    }
}

TEST_F(UpdateRun, WithoutLocalAppDataTheCacheLivesInTheGameFolder) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    std::vector<GameFile> files = {{"a.dat", "aaa"}};
    g.publish(files, 1);
    g.run();
    expectFinished(L"Update finished (version 1). Have fun!", 3);
    std::string cache;
    ASSERT_TRUE(readFileBytes(g.game.file(L"Velmora.dat"), &cache));
    EXPECT_EQ(expectedCache(files), cache);
}
