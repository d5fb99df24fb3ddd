// Broken and hostile servers: every run ends with a clear outcome and
// nothing in the game folder changes that was not verified.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "GameServer.h"

namespace {

const char* kUnreachable =
    "Cannot reach the update server. You can still start the game, or press Retry.";

struct HostileServer : ::testing::Test {
    void expectStatus(const std::string& text, int isError, LONG phase) {
        StateLockHold hold;
        EXPECT_EQ(widen(text), launcher.statusText);
        EXPECT_EQ(isError, launcher.statusIsError);
        EXPECT_EQ(phase, launcher.updatePhase);
    }
    std::string fileText(const std::string& path) {
        std::string bytes;
        return readFileBytes(g.gamePath(path), &bytes) ? bytes : "(missing)";
    }
    GameServer g;
};

TEST_F(HostileServer, ManifestOf64MiBOrMoreIsUnreachableAndChangesNothing) {
    ASSERT_TRUE(writeFileBytes(g.gamePath("keep.dat"), "the player's file"));
    std::string line = "d41d8cd98f00b204e9800998ecf8427e\t0\tkeep.dat\n";
    std::string manifest;
    manifest.reserve(67108864 + line.size());
    while (manifest.size() < 67108864) {
        manifest += line;
    }
    g.server.setResource("/manifest.txt", manifest);
    g.run();

    expectStatus(kUnreachable, 1, Failed);
    EXPECT_EQ("the player's file", fileText("keep.dat"));
    EXPECT_FALSE(fileExists(g.cachePath()));
}

// A game file whose body runs past its listed size, or never ends: no more
// than the listed size reaches the disk, and the run fails clearly.
TEST_F(HostileServer, BodyBeyondTheListedSizeNeverFillsTheDisk) {
    std::vector<GameFile> files = {{"a.pak", patternBytes(1000, 1)}};
    g.publish(files, 3);
    TestHttpResponse endless;
    endless.body = patternBytes(8 * 1048576, 2);
    endless.chunked = true;  // no length announced
    g.server.setResource("/client/a.pak", endless);
    g.run();

    expectStatus("Download of a.pak stopped (server error) - check your internet and press Retry",
                 1, Failed);
    EXPECT_EQ("(missing)", fileText("a.pak"));
    std::string partial;
    if (readFileBytes(g.gamePath("a.pak.tarndl"), &partial)) {
        EXPECT_LE(partial.size(), 1000u);
    }
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == "/client/a.pak") {
            EXPECT_FALSE(request.bodyComplete);
        }
    }
}

// The right bytes under a wrong listed size would be fetched again on
// every start, so the download counts as damaged.
TEST_F(HostileServer, ListedSizeOneMoreThanTheBodyFailsAsDamaged) {
    std::string bytes = patternBytes(5000, 3);
    std::string manifest = "version\t4\n" + md5Hex(bytes) + "\t5001\tbig.pak\n" + md5Hex("") +
                           "\t0\tempty.pak\n";
    g.server.setResource("/manifest.txt", manifest);
    g.server.setResource("/client/big.pak", bytes);
    g.server.setResource("/client/empty.pak", "");
    g.run();

    expectStatus("big.pak was damaged while downloading - press Retry", 1, Failed);
    EXPECT_EQ("(missing)", fileText("big.pak"));
    EXPECT_FALSE(fileExists(g.gamePath("big.pak.tarndl")));
}

// 2^64 - 1 bytes fit no drive: the run says how much more room it needs
// before it asks for anything.
TEST_F(HostileServer, ListedSizeOfTwoToThe64MinusOneFailsBeforeAnyRequest) {
    std::string bytes = patternBytes(5000, 3);
    std::string manifest = "version\t4\n" + md5Hex(bytes) + "\t18446744073709551615\tbig.pak\n" +
                           md5Hex("") + "\t0\tempty.pak\n";
    g.server.setResource("/manifest.txt", manifest);
    g.server.setResource("/client/big.pak", bytes);
    g.run();

    std::wstring status = statusNow();
    const std::wstring head = L"Not enough disk space: the update needs ";
    const std::wstring tail = L" GB more. Free some space and press Retry.";
    EXPECT_EQ(head, status.substr(0, head.size())) << narrow(status);
    ASSERT_GT(status.size(), head.size() + tail.size());
    EXPECT_EQ(tail, status.substr(status.size() - tail.size())) << narrow(status);
    EXPECT_EQ(Failed, loadPhase());
    EXPECT_TRUE(g.clientRequests().empty());
    EXPECT_EQ("(missing)", fileText("big.pak"));
    EXPECT_FALSE(fileExists(g.gamePath("big.pak.tarndl")));
}

TEST_F(HostileServer, ZeroSizedFileIsCreatedEmpty) {
    std::vector<GameFile> files = {{"empty.pak", ""}, {"sub/also empty.cfg", ""}};
    g.publish(files, 5);
    g.run();

    expectStatus("Update finished (version 5). Have fun!", 0, Ready);
    EXPECT_EQ("", fileText("empty.pak"));
    EXPECT_EQ("", fileText("sub/also empty.cfg"));
}

// 10,000 lines over 200 files already in place (duplicates are not merged):
// every line is checked, nothing is fetched, and the cache keeps them all.
TEST_F(HostileServer, TenThousandTinyLinesOfAFolderAlreadyInPlace) {
    std::vector<GameFile> distinct;
    CreateDirectoryW(g.gamePath("t").c_str(), nullptr);
    for (int i = 0; i < 200; i++) {
        distinct.push_back({"t/" + std::to_string(i) + ".x", std::to_string(i)});
        ASSERT_TRUE(writeFileBytes(g.gamePath(distinct.back().path), distinct.back().bytes));
    }
    std::vector<GameFile> lines;
    for (int i = 0; i < 10000; i++) {
        lines.push_back(distinct[i % 200]);
    }
    g.publish(lines, 6);
    g.run();
    expectStatus("Your game is up to date (version 6).", 0, Ready);
    EXPECT_TRUE(g.clientRequests().empty());
    std::string cache = g.cacheText();
    EXPECT_EQ(10000, std::count(cache.begin(), cache.end(), '\n'));

    g.run();  // now the cache decides every line
    expectStatus("Your game is up to date (version 6).", 0, Ready);
    EXPECT_TRUE(g.clientRequests().empty());
}

TEST_F(HostileServer, TenThousandLinesOfNoiseAreUpToDate) {
    std::string manifest = "version\t7\n";
    for (int i = 0; i < 10000; i++) {
        manifest += (i % 3 == 0)   ? "x\ty\n"
                    : (i % 3 == 1) ? "d41d8cd98f00b204e9800998ecf8427e\t1\t../escape.txt\n"
                                   : "\t\t\t\n";
    }
    g.server.setResource("/manifest.txt", manifest);
    g.run();

    expectStatus("Your game is up to date (version 7).", 0, Ready);
    EXPECT_TRUE(g.clientRequests().empty());
}

TEST_F(HostileServer, InvalidUtf8InPathsConfigurationAndNews) {
    std::vector<GameFile> files = {{"good.txt", "good"}};
    std::string manifest = GameServer::manifestFor(files, 8) + md5Hex("bad") +
                           "\t3\tbad\xFF\xFE.txt\n" + md5Hex("bad") + "\t3\tbad\xC3.txt\n";
    g.publish(files, 8);
    g.server.setResource("/manifest.txt", manifest);
    g.server.setResource("/launcher/config.txt",
                         "title=Dusk \xFF of \xC3 Orlen\nexe=du\xFFsk.exe\nversionname=\xE5\xA4\n");
    g.server.setResource("/launcher/news.txt", std::string("news \xFF\xFE\x80 end"));
    g.run();

    expectStatus("Update finished (\xEF\xBF\xBD). Have fun!", 0, Ready);
    EXPECT_EQ("good", fileText("good.txt"));
    // Nothing named from an undecodable path appears.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(g.gamePath("bad*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    StateLockHold hold;
    EXPECT_NE(nullptr, wmemchr(launcher.gameTitle, 0, 200));
    EXPECT_EQ(std::wstring(L"Dusk \uFFFD of \uFFFD Orlen"), launcher.gameTitle);
    ASSERT_NE(nullptr, launcher.newsText);
    EXPECT_EQ(0, wcsncmp(launcher.newsText, L"news ", 5));
}

// The listed path goes through a folder that is a file here: the file is
// left alone and the run says which path it could not write.
TEST_F(HostileServer, FolderOfAListedPathExistsAsAFile) {
    ASSERT_TRUE(writeFileBytes(g.gamePath("data"), "a file named data"));
    std::vector<GameFile> files = {{"data/x.bin", patternBytes(300, 4)}};
    g.publish(files, 9);
    g.run();

    expectStatus("Cannot write " + narrow(g.gamePath("data\\x.bin.tarndl")), 1, Failed);
    EXPECT_EQ("a file named data", fileText("data"));
}

TEST_F(HostileServer, BannerThatIsNotAPictureIsLeftOut) {
    std::vector<GameFile> files = {{"a.txt", "a"}};
    g.publish(files, 10);
    g.server.setResource("/launcher/banner1.jpg", "<html>not a picture</html>");
    g.server.setResource("/launcher/bg.jpg", std::string(5000, '\xFF'));
    g.run();

    expectStatus("Update finished (version 10). Have fun!", 0, Ready);
    StateLockHold hold;
    EXPECT_EQ(0, launcher.bannerCount);
    EXPECT_EQ(nullptr, launcher.backgroundPicture);
}

}  // namespace
