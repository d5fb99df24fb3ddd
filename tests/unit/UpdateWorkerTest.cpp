#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "app/LauncherState.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"
#include "TestSupport.h"

static std::wstring closedPortUrl() {
    // Bind and release a port: nothing listens there afterwards.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&address, sizeof(address));
    int length = sizeof(address);
    getsockname(s, (sockaddr*)&address, &length);
    closesocket(s);
    return L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/";
}

struct UnreachableRun : ::testing::Test {
    void SetUp() override {
        resetForTest();
        wcscpy(launcher.gameDir, game.path.c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", appData.path.c_str());
        CreateDirectoryW(appData.file(L"OrlenQuillon").c_str(), nullptr);
        writeFileBytes(appData.file(stateFileName(game.path, L"dat")), "earlier cache\n");
        // Counters as an earlier run left them.
        launcher.totalBytesDone = 7;
        launcher.totalBytesTotal = 9;
        launcher.fileBytesDone = 3;
        wcscpy(launcher.currentFile, L"data\\a.pak");
    }
    void expectFailedRunTouchedNothing() {
        EXPECT_STREQ(
            L"Cannot reach the update server. You can still start the game, or press Retry.",
            launcher.statusText);
        EXPECT_EQ(1, launcher.statusIsError);
        EXPECT_EQ(Failed, loadPhase());
        EXPECT_EQ(7u, launcher.totalBytesDone);
        EXPECT_EQ(9u, launcher.totalBytesTotal);
        EXPECT_EQ(3u, launcher.fileBytesDone);
        EXPECT_STREQ(L"data\\a.pak", launcher.currentFile);
        std::string cache;
        ASSERT_TRUE(readFileBytes(appData.file(stateFileName(game.path, L"dat")), &cache));
        EXPECT_EQ("earlier cache\n", cache);
    }
    TempFolder game;
    TempFolder appData;
};

TEST_F(UnreachableRun, ClosedPortFailsWithTheServerText) {
    wcscpy(launcher.baseUrl, closedPortUrl().c_str());
    updateWorker(nullptr);
    expectFailedRunTouchedNothing();
}

TEST_F(UnreachableRun, EmptyBaseUrlFailsTheSameWay) {
    launcher.baseUrl[0] = 0;
    updateWorker(nullptr);
    expectFailedRunTouchedNothing();
}

// Waits up to timeoutMs for the condition, testing it every 5 ms.
static bool within(DWORD timeoutMs, bool (*condition)(GameServer&), GameServer& g) {
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition(g)) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// The window's close cancels the run on its own thread: the transfer ends
// at its next read, keeps its partial file and the run ends without a
// verdict, long before the file would have arrived.
TEST(RunThread, CancellingTheCurrentRunEndsItsTransferAndKeepsThePartialFile) {
    GameServer g;
    std::string bytes = patternBytes(2 * 1048576, 7);
    g.publish({{"b.pak", bytes}}, 4);
    TestHttpResponse slow;
    slow.body = bytes;
    slow.trickleChunk = 16384;
    slow.trickleDelayMs = 20;  // about 2.6 s for the whole file
    g.server.queueResponse("/client/b.pak", slow);

    ASSERT_TRUE(startUpdateRun(OrdinaryRun));
    ASSERT_TRUE(within(20000, [](GameServer&) { return fileBytesDoneNow() >= 65536; }, g));
    cancelCurrentRun();
    // A cancelled run still writes the state cache, as its last step.
    ASSERT_TRUE(within(20000, [](GameServer& s) { return fileExists(s.cachePath()); }, g));
    g.server.waitIdle();
    Sleep(3000);

    EXPECT_EQ(L"Downloading 1 / 1: b.pak", statusNow());
    EXPECT_EQ(Working, loadPhase());
    EXPECT_FALSE(fileExists(g.gamePath("b.pak")));
    std::string partial;
    ASSERT_TRUE(readFileBytes(g.gamePath("b.pak.tarndl"), &partial));
    EXPECT_GE(partial.size(), 65536u);
    EXPECT_LT(partial.size(), bytes.size());
    EXPECT_TRUE(partial == bytes.substr(0, partial.size()));
}
