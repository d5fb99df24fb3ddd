// Several downloads at once: how many run, what the panel's rows show while
// they do, and how the first failure, a stop and the drive's room end them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/FailureText.h"
#include "app/LauncherState.h"
#include "net/TextHelpers.h"
#include "update/DiskSpace.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"

namespace {

// Files that take a while each: pieces of 32 KiB, delayMs apart.
TestHttpResponse slowly(const std::string& bytes, DWORD delayMs) {
    TestHttpResponse response;
    response.body = bytes;
    response.trickleChunk = 32768;
    response.trickleDelayMs = delayMs;
    return response;
}

std::vector<TestHttpRequest> clientRequestsOf(TestHttpServer& server) {
    std::vector<TestHttpRequest> client;
    for (const TestHttpRequest& request : server.requests()) {
        if (request.target.compare(0, 8, "/client/") == 0) {
            client.push_back(request);
        }
    }
    return client;
}

// The most game files that the server was sending at one moment.
size_t mostAtOnce(const std::vector<TestHttpRequest>& requests) {
    int most = 0;
    for (const TestHttpRequest& request : requests) {
        most = std::max(most, request.atOnce);
    }
    return (size_t)most;
}

uint64_t sizeOnDisk(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

std::string bytesAt(const std::wstring& path) {
    std::string bytes;
    return readFileBytes(path, &bytes) ? bytes : "(missing)";
}

struct ParallelDownload : ::testing::Test {
    // Game files of 64 KiB sent in two pieces delayMs apart, published with
    // a configuration text.
    std::vector<GameFile> publishSlowFiles(int count, const std::string& config, DWORD delayMs) {
        std::vector<GameFile> files;
        for (int i = 0; i < count; i++) {
            files.push_back({"data/f" + std::to_string(i) + ".pak", patternBytes(65536, i + 1)});
        }
        g.publish(files, 3);
        for (const GameFile& file : files) {
            g.server.setResource(clientTarget(file.path), slowly(file.bytes, delayMs));
        }
        g.server.setResource("/launcher/config.txt", config);
        return files;
    }
    GameServer g;
};

}  // namespace

// "connections=" decides how many files are fetched at once; with 1 they
// go out in manifest order, one after the other.
TEST_F(ParallelDownload, ConnectionsDecideHowManyFilesAreFetchedAtOnce) {
    const struct {
        const char* config;
        size_t atOnce;
    } cases[] = {
        {"connections=1\n", 1},
        {"", 4},
        {"connections=2\n", 2},
        {"connections=8\n", 8},
        {"connections=9\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        GameServer fresh;
        std::vector<GameFile> files;
        for (int i = 0; i < 10; i++) {
            files.push_back({"f" + std::to_string(i) + ".pak", patternBytes(65536, i + 1)});
        }
        fresh.publish(files, 3);
        for (const GameFile& file : files) {
            fresh.server.setResource(clientTarget(file.path), slowly(file.bytes, 150));
        }
        fresh.server.setResource("/launcher/config.txt", c.config);
        fresh.run();

        EXPECT_EQ(L"Update finished (version 3). Have fun!", statusNow());
        std::vector<TestHttpRequest> client = clientRequestsOf(fresh.server);
        ASSERT_EQ(files.size(), client.size());
        EXPECT_EQ(c.atOnce, mostAtOnce(client));
        if (c.atOnce == 1) {
            for (size_t i = 0; i < files.size(); i++) {
                EXPECT_EQ(clientTarget(files[i].path), client[i].target);
            }
        }
        for (const GameFile& file : files) {
            EXPECT_TRUE(bytesAt(fresh.gamePath(file.path)) == file.bytes) << file.path;
        }
    }
}

// While four files arrive at once, the status names the file started last,
// the file row shows that file, and the total counts every byte of every
// transfer. The launcher's own file comes last, alone.
TEST_F(ParallelDownload, RowsStayConsistentWhileFilesArriveTogether) {
    std::vector<GameFile> files = publishSlowFiles(12, "", 40);
    files.insert(files.begin(), {"Velmora.exe", patternBytes(70000, 99)});
    g.publish(files, 3);
    for (size_t i = 1; i < files.size(); i++) {
        g.server.setResource(clientTarget(files[i].path), slowly(files[i].bytes, 40));
    }
    uint64_t needBytes = 0;
    for (const GameFile& file : files) {
        needBytes += file.bytes.size();
    }

    volatile bool done = false;
    std::vector<std::string> problems;
    std::vector<std::wstring> shown;
    std::thread sampler([&] {
        while (!done) {
            std::wstring status, file;
            uint64_t fileDone, fileTotal, totalDone, totalTotal;
            {
                StateLockHold hold;
                status = launcher.statusText;
                file = launcher.currentFile;
                fileDone = launcher.fileBytesDone;
                fileTotal = launcher.fileBytesTotal;
                totalDone = launcher.totalBytesDone;
                totalTotal = launcher.totalBytesTotal;
            }
            size_t colon = status.find(L": ");
            if (status.compare(0, 12, L"Downloading ") == 0 && colon != std::wstring::npos) {
                if (status.substr(colon + 2) != file) {
                    problems.push_back("status " + narrow(status) + " with file " + narrow(file));
                }
                if (shown.empty() || shown.back() != status) {
                    shown.push_back(status);
                }
            }
            if (status.compare(0, 9, L"Checking ") == 0 &&
                status.compare(0, 20, L"Checking game files ") != 0 &&
                status != L"Checking " + file + L" ...") {
                problems.push_back("status " + narrow(status) + " with file " + narrow(file));
            }
            if (fileDone > fileTotal || (totalTotal == needBytes && totalDone > totalTotal)) {
                problems.push_back("counters beyond their totals");
            }
            Sleep(1);
        }
    });
    g.run();
    done = true;
    sampler.join();

    EXPECT_EQ(std::vector<std::string>(), problems);
    std::vector<TestHttpRequest> client = clientRequestsOf(g.server);
    ASSERT_EQ(files.size(), client.size());
    EXPECT_EQ(4u, mostAtOnce(client));
    // The launcher's own file: asked for once every other answer was sent.
    EXPECT_EQ("/client/Velmora.exe", client.back().target);
    EXPECT_EQ(1, client.back().atOnce);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(L"Downloading 13 / 13: Velmora.exe", shown.back());
    for (size_t i = 1; i < shown.size(); i++) {
        EXPECT_LT(std::stoi(shown[i - 1].substr(12)), std::stoi(shown[i].substr(12)))
            << narrow(shown[i - 1]) << " then " << narrow(shown[i]);
    }
    for (size_t i = 1; i < files.size(); i++) {
        EXPECT_TRUE(bytesAt(g.gamePath(files[i].path)) == files[i].bytes) << files[i].path;
    }
    EXPECT_TRUE(bytesAt(g.gamePath("Velmora.exe.tarndl")) == files[0].bytes);
    StateLockHold hold;
    EXPECT_EQ(needBytes, launcher.totalBytesDone);
}

// One file's failure while three others are in flight: no further file
// starts, the three end at their next read with their partial files kept,
// and the run fails with the failing file's text.
TEST_F(ParallelDownload, FirstFailureEndsTheFilesInFlight) {
    const struct {
        int status;
        const wchar_t* text;
    } cases[] = {
        {404, L"The server does not have data\\f1.pak (ask the admin to publish again)"},
        {500, L"Download of data\\f1.pak stopped (server error) - check your internet and press "
              L"Retry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        GameServer fresh;
        std::vector<GameFile> files;
        for (int i = 0; i < 7; i++) {
            files.push_back({"data/f" + std::to_string(i) + ".pak", patternBytes(2097152, i + 1)});
        }
        fresh.publish(files, 3);
        for (const GameFile& file : files) {
            // 64 pieces, 80 ms apart: five seconds each.
            fresh.server.setResource(clientTarget(file.path), slowly(file.bytes, 80));
        }
        TestHttpResponse failing;
        failing.status = c.status;
        fresh.server.setResource("/client/data/f1.pak", failing);
        fresh.run();

        {
            StateLockHold hold;
            EXPECT_EQ(std::wstring(c.text), launcher.statusText);
            EXPECT_EQ(Failed, launcher.updatePhase);
            EXPECT_EQ(0u, launcher.totalBytesDone);
        }
        EXPECT_EQ("", fresh.cacheText());
        for (const TestHttpRequest& request : clientRequestsOf(fresh.server)) {
            EXPECT_TRUE(request.target <= "/client/data/f3.pak") << request.target;
            if (request.target != "/client/data/f1.pak") {
                EXPECT_FALSE(request.bodyComplete) << request.target;
            }
        }
        for (int i : {0, 2, 3}) {
            std::string partial = bytesAt(fresh.gamePath(files[i].path + ".tarndl"));
            ASSERT_NE("(missing)", partial) << files[i].path;
            EXPECT_LT(partial.size(), files[i].bytes.size());
            EXPECT_TRUE(partial == files[i].bytes.substr(0, partial.size())) << files[i].path;
            EXPECT_FALSE(fileExists(fresh.gamePath(files[i].path))) << files[i].path;
        }
        for (int i : {4, 5, 6}) {
            EXPECT_FALSE(fileExists(fresh.gamePath(files[i].path + ".tarndl"))) << files[i].path;
        }
    }
}

// Closing while four files arrive ends each at its next read; the next run
// resumes every one of them from where its partial file ends.
TEST_F(ParallelDownload, StopEndsEveryTransferAndTheNextRunResumesThem) {
    std::vector<GameFile> files;
    for (int i = 0; i < 4; i++) {
        files.push_back({"f" + std::to_string(i) + ".pak", patternBytes(1048576, i + 1)});
    }
    g.publish(files, 6);
    for (const GameFile& file : files) {
        g.server.queueResponse(clientTarget(file.path), slowly(file.bytes, 20));
    }
    GameServer* server = &g;
    {
        StopWhen stop(g.cancel.get(), [server, &files] {
            for (const GameFile& file : files) {
                if (sizeOnDisk(server->gamePath(file.path + ".tarndl")) < 65536) {
                    return false;
                }
            }
            return true;
        });
        g.runOnly();
        ASSERT_TRUE(stop.fired());
    }
    EXPECT_EQ(Working, loadPhase());
    EXPECT_EQ("", g.cacheText());
    std::vector<size_t> kept;
    for (const GameFile& file : files) {
        std::string partial = bytesAt(g.gamePath(file.path + ".tarndl"));
        ASSERT_GE(partial.size(), 65536u) << file.path;
        ASSERT_LT(partial.size(), file.bytes.size()) << file.path;
        EXPECT_TRUE(partial == file.bytes.substr(0, partial.size())) << file.path;
        kept.push_back(partial.size());
    }
    g.server.waitIdle();

    g.renewToken();
    size_t before = clientRequestsOf(g.server).size();
    g.run();
    EXPECT_EQ(L"Update finished (version 6). Have fun!", statusNow());
    std::vector<TestHttpRequest> client = clientRequestsOf(g.server);
    ASSERT_EQ(before + files.size(), client.size());
    for (size_t i = before; i < client.size(); i++) {
        size_t n = (size_t)(std::find_if(files.begin(), files.end(),
                                         [&](const GameFile& f) {
                                             return clientTarget(f.path) == client[i].target;
                                         }) -
                            files.begin());
        ASSERT_LT(n, files.size());
        EXPECT_EQ("bytes=" + std::to_string(kept[n]) + "-", client[i].header("Range"));
    }
    for (const GameFile& file : files) {
        EXPECT_TRUE(bytesAt(g.gamePath(file.path)) == file.bytes) << file.path;
    }
}

// Two lines naming one file (in two letter cases) never share its partial
// file: the second waits until the first is done.
TEST_F(ParallelDownload, LinesOfOneFileTakeTurns) {
    std::string bytes = patternBytes(300000, 4);
    std::string manifest = "version\t2\n" + md5Hex(bytes) + "\t300000\tshared.pak\n" +
                           md5Hex(bytes) + "\t300000\tSHARED.PAK\n";
    g.server.setResource("/manifest.txt", manifest);
    g.server.setResource("/client/shared.pak", slowly(bytes, 30));
    g.server.setResource("/client/SHARED.PAK", slowly(bytes, 30));
    g.run();

    EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
    std::vector<TestHttpRequest> client = clientRequestsOf(g.server);
    ASSERT_EQ(2u, client.size());
    EXPECT_EQ("/client/shared.pak", client[0].target);
    EXPECT_EQ("/client/SHARED.PAK", client[1].target);
    EXPECT_EQ(1u, mostAtOnce(client));
    EXPECT_TRUE(bytesAt(g.gamePath("shared.pak")) == bytes);
}

namespace {

std::vector<uint64_t> freeAnswers;
volatile LONG freeQueries = 0;

bool scriptedFreeSpace(const wchar_t*, uint64_t* freeBytes) {
    size_t n = (size_t)InterlockedIncrement(&freeQueries) - 1;
    *freeBytes = freeAnswers[std::min(n, freeAnswers.size() - 1)];
    return true;
}

}  // namespace

// The room a file needs before its request includes what the transfers in
// flight may still write: q2 alone would fit into 9000 bytes, beside the
// stalled 8000 of slow.pak it does not.
TEST_F(ParallelDownload, RoomBeforeEachFileCountsTheTransfersInFlight) {
    std::vector<GameFile> files = {{"slow.pak", patternBytes(8000, 1)},
                                   {"q1.dat", patternBytes(3000, 2)},
                                   {"q2.dat", patternBytes(3000, 3)}};
    g.publish(files, 3);
    TestHttpResponse stalled;
    stalled.body = files[0].bytes;
    stalled.stallAfterHeadersMs = 1500;
    g.server.setResource("/client/slow.pak", stalled);
    g.server.setResource("/client/q1.dat", slowly(files[1].bytes, 150));
    g.server.setResource("/client/q2.dat", files[2].bytes);
    launcher.connections = 2;
    freeAnswers = {100000, 100000, 100000, 9000};
    freeQueries = 0;
    bool (*original)(const wchar_t*, uint64_t*) = freeSpaceSource;
    freeSpaceSource = scriptedFreeSpace;
    g.run();
    freeSpaceSource = original;

    wchar_t text[600];
    formatDiskShortfall(text, 3000 + 8000 - 9000);
    expectRunFailed(text);
    EXPECT_TRUE(bytesAt(g.gamePath("q1.dat")) == files[1].bytes);
    EXPECT_FALSE(fileExists(g.gamePath("q2.dat")));
    EXPECT_EQ(2u, clientRequestsOf(g.server).size());
    EXPECT_EQ(g.expectedCacheLine(files[1]), g.cacheText());
}

// While files arrive, the pass stores the rate it measures and the bytes
// left: nothing for the first two seconds, then about the rate the server
// sends at; nothing once the pass is over.
TEST_F(ParallelDownload, RateIsMeasuredWhileFilesArrive) {
    // Four files of 1 MiB, each sent at 32 KiB every 100 ms (320 KiB/s):
    // about 1.25 MiB/s together, for about three seconds.
    std::vector<GameFile> files;
    for (int i = 0; i < 4; i++) {
        files.push_back({"f" + std::to_string(i) + ".pak", patternBytes(1048576, i + 1)});
    }
    g.publish(files, 5);
    for (const GameFile& file : files) {
        g.server.setResource(clientTarget(file.path), slowly(file.bytes, 100));
    }
    volatile bool done = false;
    // When the first file started, and when the first rate was shown.
    ULONGLONG firstStarted = 0, firstRate = 0;
    uint64_t highest = 0;
    bool leftAgrees = true;
    std::thread sampler([&] {
        while (!done) {
            uint64_t rate, left, totalTotal;
            bool downloading;
            {
                StateLockHold hold;
                rate = launcher.downloadRate;
                left = launcher.downloadBytesLeft;
                totalTotal = launcher.totalBytesTotal;
                downloading = wcsncmp(launcher.statusText, L"Downloading ", 12) == 0;
            }
            ULONGLONG now = GetTickCount64();
            if (!firstStarted && downloading) {
                firstStarted = now;
            }
            if (rate && !firstRate) {
                firstRate = now;
            }
            highest = std::max(highest, rate);
            leftAgrees = leftAgrees && left <= totalTotal;
            Sleep(5);
        }
    });
    g.run();
    done = true;
    sampler.join();

    EXPECT_EQ(L"Update finished (version 5). Have fun!", statusNow());
    ASSERT_NE(0u, firstStarted);
    ASSERT_NE(0u, firstRate) << "no rate shown";
    EXPECT_GE(firstRate - firstStarted, 1800u);
    EXPECT_GT(highest, 400000u);
    EXPECT_LT(highest, 4000000u);
    EXPECT_TRUE(leftAgrees);
    StateLockHold hold;
    EXPECT_EQ(0u, launcher.downloadRate);
}
