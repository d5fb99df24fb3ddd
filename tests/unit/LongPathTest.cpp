// Game folders and files past the 260 characters of Windows without
// long-path support: whole runs in a folder of 300 characters, whose files'
// full paths pass 400, against a loopback server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GamePaths.h"
#include "app/LauncherState.h"
#include "app/SelfRestart.h"
#include "update/SelfUpdate.h"
#include "GameServer.h"

namespace {

const size_t deepFolderChars = 300;

// Manifest paths of 120 to 160 characters, nested, one of them in a
// folder that the run has to make.
std::vector<GameFile> deepGame() {
    std::string plugins = "plugins/" + std::string(70, 'p') + "/" + std::string(40, 'q');
    return {
        {plugins + "/settings.cfg", patternBytes(2000, 1)},
        {plugins + "/" + std::string(30, 'r') + "/textures.pak", patternBytes(300000, 2)},
        {"data/" + std::string(110, 's') + "/empty.dat", ""},
    };
}

struct LongPath : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(deepFolderChars, wcslen(launcher.gameDir));
        for (const GameFile& file : files) {
            ASSERT_GT(g.gamePath(file.path).size(), 400u) << file.path;
        }
    }
    void expectFolderHolds() {
        for (const GameFile& file : files) {
            std::string bytes;
            ASSERT_TRUE(readFileBytes(g.gamePath(file.path), &bytes)) << file.path;
            EXPECT_TRUE(bytes == file.bytes) << file.path << " differs";
            EXPECT_FALSE(fileExists(g.gamePath(file.path + ".tarndl"))) << file.path;
        }
    }
    std::wstring status() {
        StateLockHold hold;
        return launcher.statusText;
    }
    GameServer g{deepFolderChars};
    std::vector<GameFile> files = deepGame();
};

}  // namespace

TEST(GamePaths, LongFormOnlyPastWhatPlainPathsTake) {
    std::wstring folder = L"C:\\" + std::wstring(240, L'f');
    EXPECT_EQ(folder + L"\\abc", systemPath(folder + L"\\abc"));
    // 248 characters and more: full, normalised, prefixed.
    EXPECT_EQ(L"\\\\?\\" + folder + L"\\abcd\\x", systemPath(folder + L"\\abcd\\x"));
    EXPECT_EQ(L"\\\\?\\" + folder + L"\\sub\\x.dat", systemPath(folder + L"/sub/./x.dat"));
    std::wstring share = L"\\\\server\\share\\" + std::wstring(240, L'f');
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\" + std::wstring(240, L'f'), systemPath(share));
    // Already in long form: as it is.
    EXPECT_EQ(L"\\\\?\\C:\\a", systemPath(L"\\\\?\\C:\\a"));
    // Past the launcher's limit: no name at all rather than a cut one.
    EXPECT_EQ(L"", systemPath(L"C:\\" + std::wstring(32000, L'f')));

    EXPECT_EQ(L"C:\\a", shownPath(L"\\\\?\\C:\\a"));
    EXPECT_EQ(L"\\\\server\\share\\a", shownPath(L"\\\\?\\UNC\\server\\share\\a"));
    EXPECT_EQ(L"C:\\a", shownPath(L"C:\\a"));
}

TEST_F(LongPath, FreshInstallThenTheCacheDecides) {
    g.publish(files, 3);
    g.run();
    EXPECT_EQ(L"Update finished (version 3). Have fun!", status());
    expectFolderHolds();
    std::string cache;
    for (const GameFile& file : files) {
        cache += g.expectedCacheLine(file);
    }
    EXPECT_EQ(cache, g.cacheText());

    // Every file held open without sharing: a second run that read one
    // would count it as changed.
    std::vector<ScopedHandle> held(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        held[i].handle = CreateFileW(systemPath(g.gamePath(files[i].path)).c_str(), GENERIC_READ,
                                     0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held[i].handle) << files[i].path;
    }
    size_t requests = g.clientRequests().size();
    g.run();
    EXPECT_EQ(L"Your game is up to date (version 3).", status());
    EXPECT_EQ(requests, g.clientRequests().size());
}

TEST_F(LongPath, PartialFileIsResumed) {
    g.publish(files, 4);
    const GameFile& pak = files[1];
    std::wstring partial = g.gamePath(pak.path + ".tarndl");
    createFolders(partial.substr(0, partial.rfind(L'\\')));
    ASSERT_TRUE(writeFileBytes(partial, pak.bytes.substr(0, 120000)));
    g.run();

    EXPECT_EQ(L"Update finished (version 4). Have fun!", status());
    expectFolderHolds();
    int resumed = 0;
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == clientTarget(pak.path)) {
            EXPECT_EQ("bytes=120000-", request.header("Range"));
            EXPECT_EQ(180000u, request.bodyBytesSent);
            resumed++;
        }
    }
    EXPECT_EQ(1, resumed);
}

// The launcher's own file beside a deep game: the swap's two moves reach
// it through the long form.
TEST_F(LongPath, SelfUpdateSwapsTheExecutable) {
    std::wstring self = g.gamePath("Velmora.exe");
    ASSERT_TRUE(writeFileBytes(self, "old launcher"));
    ASSERT_TRUE(writeFileBytes(self + L".tarndl", "new launcher"));
    applySelfUpdate(g.context());

    std::string bytes;
    ASSERT_TRUE(readFileBytes(self, &bytes));
    EXPECT_EQ("new launcher", bytes);
    ASSERT_TRUE(readFileBytes(self + L".old", &bytes));
    EXPECT_EQ("old launcher", bytes);
    EXPECT_FALSE(fileExists(self + L".tarndl"));
    EXPECT_EQ(L"The launcher was updated - restarting...", status());
}
