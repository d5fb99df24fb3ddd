// Whole runs of a launcher that trusts public keys, against a loopback
// server: the manifest, configuration and news count only when signed by a
// trusted key, and a signed manifest older than the game is refused.
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "GameServer.h"
#include "TestSigning.h"
#include "app/LauncherState.h"
#include "protocol/SignatureText.h"
#include "update/ReleaseCheck.h"
#include "update/VersionFloor.h"

namespace {

// Each SignedRun test fills a GameServer with texts and signatures made by the fixture's key
// pairs, calls run(), and then compares the phase, the shared launcher fields, the requests the
// server saw and the files on disk. The trusted keys are global state, so SetUp sets them before
// each test, and a test that needs others sets them again before its run. The SignedRun tables
// build a new GameServer for each row, and expectInstalled and expectRefused hold the two outcomes
// they share. The VersionFloor test at the end needs no server and checks the floor file's parser
// and formatter directly.
const wchar_t* const unverifiedText =
    L"The update could not be verified. You can still start the game, or press Retry.";

// One file in the root and one in a subfolder, with different sizes and contents, so mixed-up
// files would show. The order matters: a test below uses files[1] as data/a.pak, and another edits
// the last manifest line as one that ends in "pak".
std::vector<GameFile> smallGame() {
    return {{"duskgame.exe", patternBytes(7000, 1)}, {"data/a.pak", patternBytes(3000, 2)}};
}

// Names of files and subfolders directly inside the folder, without descending. A folder that
// cannot be listed gives an empty result too, just like an empty one.
std::vector<std::wstring> folderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already delivered the first entry, so the body must run before
    // FindNextFileW is asked for another.
    do {
        // An ordinary folder lists these two entries even when it is empty; without the filter
        // expectRefused could not test for emptiness.
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// The same signature with one byte of r changed, still a well-formed file.
std::string withSignatureByteChanged(const std::string& file) {
    unsigned char signature[signatureBytes];
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(parseSignatureFile(file.data(), file.size(), signature));
    // XOR with 1 changes the byte whatever its value is, where storing a fixed value could hit the
    // one already there.
    signature[7] ^= 0x01;
    return formatSignatureFile(signature);
}

// The floor file's name is derived from the game folder. The path is returned narrow so that
// callers can append ".tmp" before they widen it.
std::string floorPath(const GameServer& g) {
    return narrow(g.appData.file(stateFileName(g.gameDir, L"ver")));
}

struct SignedRun : ::testing::Test {
    // Only the first pair is trusted by default. A later call in a test body replaces this list
    // before the run starts.
    void SetUp() override { setTrustedKeysForTest({trusted.publicText}); }

    // Publishes the game; the manifest's signature is left to the caller.
    std::string publish(GameServer& g, int version) {
        // Both calls must get the same arguments: callers sign the returned text, and that
        // signature fits only if the server hands out exactly the same bytes.
        g.publish(files, version, false, true);
        return GameServer::manifestFor(files, version, false, true);
    }
    // Signed, with a resource line for each (server name, bytes): the
    // launcher texts it binds.
    void serveSignedManifest(GameServer& g, int version,
                             const std::vector<std::pair<std::string, std::string>>& bound = {}) {
        std::string manifest = publish(g, version);
        // The lines are added before signing, so the signature covers them. A line holds the word
        // resource, 64 hex digits and a name without leading slash such as launcher/config.txt,
        // separated by tabs.
        for (const auto& text : bound) {
            manifest += "resource\t" + sha256Hex(text.second.data(), text.second.size()) + "\t" +
                        text.first + "\n";
        }
        // Replaces the manifest that publish put there, which has no resource lines; the signature
        // below is made over this longer text.
        g.server.setResource("/manifest.txt", manifest);
        g.server.setResource("/manifest.txt.sig", trusted.signatureFile("manifest.txt", manifest));
    }
    void expectInstalled(GameServer& g) {
        EXPECT_EQ(Ready, loadPhase());
        for (const GameFile& file : files) {
            std::string bytes;
            // The comparison runs only when the read succeeded, so a missing file fails here as
            // well as one with wrong bytes.
            EXPECT_TRUE(readFileBytes(g.gamePath(file.path), &bytes) && bytes == file.bytes)
                << file.path;
        }
    }
    // Failed with `text`, before anything under client/ was asked for and
    // before the state cache or the game folder were touched.
    void expectRefused(GameServer& g, const std::wstring& text) {
        {
            // The inner block ends the hold right after the two status fields are read, before the
            // phase, requests and folders are looked at.
            StateLockHold hold;
            EXPECT_EQ(text, launcher.statusText);
            EXPECT_EQ(1, launcher.statusIsError);
        }
        EXPECT_EQ(Failed, loadPhase());
        EXPECT_TRUE(g.clientRequests().empty());
        EXPECT_FALSE(fileExists(g.cachePath()));
        // Any entry counts, so a partly downloaded file or an empty subfolder left in the game
        // folder would fail this too.
        EXPECT_TRUE(folderEntries(g.game.path).empty());
    }

    // Both publish and expectInstalled read this list, so what is served and what is expected on
    // disk cannot drift apart.
    std::vector<GameFile> files = smallGame();
    TestKeyPair trusted;
    TestKeyPair second;
    // Its public text is never put in a list of trusted keys, while that of the second pair
    // appears in the two-key rows only.
    TestKeyPair untrusted;
};

}  // namespace

TEST_F(SignedRun, ManifestCountsOnlyWithAValidSignatureByATrustedKey) {
    std::string manifest = GameServer::manifestFor(files, 4, false, true);
    std::string good = trusted.signatureFile("manifest.txt", manifest);
    std::string changedBody = manifest;
    // The body keeps its length and differs from the signed one in a single bit.
    changedBody[3] ^= 0x20;  // "version" becomes "veRsion"
    // The last character of the signature file is its line end; cutting it off gives the bare
    // form, and the CR LF form puts two characters in its place.
    std::string goodCrLf = good.substr(0, good.size() - 1) + "\r\n";
    std::string goodBare = good.substr(0, good.size() - 1);
    // The marker "-" is needed because an empty string is a case of its own: a signature file that
    // exists but has no content.
    const struct {
        const char* what;
        std::string body;
        std::string signature;  // "-" for none (404)
        std::vector<std::string> keys;
        bool accepted;
    } cases[] = {
        {"valid", manifest, good, {trusted.publicText}, true},
        {"valid, CR LF", manifest, goodCrLf, {trusted.publicText}, true},
        {"valid, no line end", manifest, goodBare, {trusted.publicText}, true},
        {"one byte of the body changed", changedBody, good, {trusted.publicText}, false},
        {"one byte of the signature changed", manifest, withSignatureByteChanged(good),
         {trusted.publicText}, false},
        {"signature of another resource", manifest,
         trusted.signatureFile("launcher/config.txt", manifest), {trusted.publicText}, false},
        {"another key", manifest, untrusted.signatureFile("manifest.txt", manifest),
         {trusted.publicText}, false},
        {"empty .sig", manifest, "", {trusted.publicText}, false},
        {"truncated .sig", manifest, good.substr(0, 60), {trusted.publicText}, false},
        {"oversized .sig", manifest, good + std::string(200, '\n'), {trusted.publicText}, false},
        {"no .sig", manifest, "-", {trusted.publicText}, false},
        {"two keys, signed by the second", manifest,
         second.signatureFile("manifest.txt", manifest),
         {trusted.publicText, second.publicText}, true},
        {"two keys, signed by neither", manifest,
         untrusted.signatureFile("manifest.txt", manifest),
         {trusted.publicText, second.publicText}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        // Set again for each row, so the two-key list of one row does not carry over into the
        // next.
        setTrustedKeysForTest(c.keys);
        publish(g, 4);
        // The client files from publish stay in place, so a refused row fails because of the
        // manifest or its signature and not for want of files.
        g.server.setResource("/manifest.txt", c.body);
        if (c.signature != "-") {
            g.server.setResource("/manifest.txt.sig", c.signature);
        }
        g.run();
        if (c.accepted) {
            expectInstalled(g);
            EXPECT_EQ(4, loadManifestVersion());
        } else {
            expectRefused(g, unverifiedText);
            // Accepted rows before this one stored 4, so the stored version has to start afresh
            // for each row for this to hold.
            EXPECT_EQ(0, loadManifestVersion());
        }
        std::vector<std::string> requests = g.runRequests();
        // ASSERT, because the comparison below takes begin() + 5, which would run past the end of
        // a shorter list.
        ASSERT_LE(5u, requests.size());
        // The launcher's texts are asked for before the manifest, and the manifest's signature
        // directly after it, in refused rows too. Later requests, such as those for client files,
        // are not compared here.
        EXPECT_EQ((std::vector<std::string>{"/launcher/config.txt", "/launcher/news.txt",
                                            "/launcher/strings.txt", "/manifest.txt",
                                            "/manifest.txt.sig"}),
                  std::vector<std::string>(requests.begin(), requests.begin() + 5));
    }
}

// An unsigned or tampered configuration or news text counts as missing, so
// the defaults (title, the program Start Game runs) stay.
// With keys, the signature must bind every file by its SHA-256 too: a
// signed manifest with a file line that no well-formed sha256 line of the
// same path follows is refused before anything is fetched or written.
TEST_F(SignedRun, SignedManifestMustGiveEveryFileItsSha256) {
    std::string full = GameServer::manifestFor(files, 4, false, true);
    // Only the last argument differs from the call above; leaving it out gives the same manifest
    // without sha256 lines.
    std::string bare = GameServer::manifestFor(files, 4);
    // Runs from the last sha256 line to the end of the text, line end included, so cutting its
    // size off the full text removes exactly that line.
    std::string lastSha256 = full.substr(full.rfind("sha256\t"));
    std::string withoutLast = full.substr(0, full.size() - lastSha256.size());
    std::string upper = lastSha256;
    // The word sha256 and its tab take indexes 0 to 6 and the 64 hex digits 7 to 70, so only the
    // digits change and the path stays as it was.
    for (size_t i = 7; i < 71; i++) {
        // toupper is defined only for unsigned char values and EOF, hence the cast before the
        // call.
        upper[i] = (char)toupper((unsigned char)upper[i]);
    }
    std::string sha256Lines;
    for (size_t at = full.find("sha256\t"); at != std::string::npos;
         at = full.find("sha256\t", at + 1)) {
        // The length includes the line end: a line that starts at 30 with its newline at 110 gives
        // 110 + 1 - 30 = 81 characters.
        sha256Lines += full.substr(at, full.find('\n', at) + 1 - at);
    }
    std::string otherPath = lastSha256;
    // Position size - 4 is the first of the three letters before the newline. The path then
    // differs in case only, which shows that the lines are matched with case.
    otherPath.replace(otherPath.size() - 4, 3, "PAK");
    const struct {
        const char* what;
        std::string body;
        bool accepted;
    } cases[] = {
        {"every file line with its sha256 line", full, true},
        {"sha256 lines apart from their file lines", bare + sha256Lines, true},
        {"no sha256 lines", bare, false},
        {"the last one missing", withoutLast, false},
        {"the last one in upper case", withoutLast + upper, false},
        {"the last one for another path", withoutLast + otherPath, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        publish(g, 4);
        g.server.setResource("/manifest.txt", c.body);
        // The signature is made over the row's own body, so it is valid in every row and a refusal
        // can only come from the sha256 lines.
        g.server.setResource("/manifest.txt.sig", trusted.signatureFile("manifest.txt", c.body));
        g.run();
        if (c.accepted) {
            expectInstalled(g);
        } else {
            expectRefused(g, unverifiedText);
        }
    }
}

// The two texts are judged apart: a changed configuration falls back to the defaults while the
// signed news still shows. Neither stops the run, so the game is installed in every row.
TEST_F(SignedRun, ConfigurationAndNewsCountOnlyWhenSigned) {
    const std::string config = "title=Signed Dusk\nexe=signed.exe\n";
    const std::string tampered = "title=Hacked\nexe=evil.exe\n";
    const std::string news = "Signed news";
    const struct {
        const char* what;
        std::string configBody;
        std::string configSignature;
        std::string newsBody;
        std::string newsSignature;
        const wchar_t* title;
        const wchar_t* exe;
        const wchar_t* newsText;  // null: never set
    } cases[] = {
        {"both signed", config, trusted.signatureFile("launcher/config.txt", config), news,
         trusted.signatureFile("launcher/news.txt", news), L"Signed Dusk", L"signed.exe",
         L"Signed news"},
        {"configuration changed", tampered, trusted.signatureFile("launcher/config.txt", config),
         news, trusted.signatureFile("launcher/news.txt", news), L"Orlen", L"duskgame.exe",
         L"Signed news"},
        {"no signatures", tampered, "-", news, "-", L"Orlen", L"duskgame.exe", nullptr},
        {"signed by another key", tampered,
         untrusted.signatureFile("launcher/config.txt", tampered), news,
         untrusted.signatureFile("launcher/news.txt", news), L"Orlen", L"duskgame.exe", nullptr},
        {"each other's signature", config, trusted.signatureFile("launcher/news.txt", config),
         news, trusted.signatureFile("launcher/config.txt", news), L"Orlen", L"duskgame.exe",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        // The manifest binds the hashes of the genuine texts in every row. Where the signatures
        // are swapped both bodies match these hashes, so it is the resource name under the
        // signature that makes them fail.
        serveSignedManifest(g, 2, {{"launcher/config.txt", config}, {"launcher/news.txt", news}});
        g.server.setResource("/launcher/config.txt", c.configBody);
        g.server.setResource("/launcher/news.txt", c.newsBody);
        if (c.configSignature != "-") {
            g.server.setResource("/launcher/config.txt.sig", c.configSignature);
        }
        if (c.newsSignature != "-") {
            g.server.setResource("/launcher/news.txt.sig", c.newsSignature);
        }
        g.run();
        expectInstalled(g);
        // Held to the end of the row, because the launcher's strings are compared in place.
        // Declared after the server object, it is released before that one is destroyed.
        StateLockHold hold;
        EXPECT_STREQ(c.title, launcher.gameTitle);
        EXPECT_STREQ(c.exe, launcher.gameExe);
        if (c.newsText) {
            EXPECT_STREQ(c.newsText, launcher.newsText);
        } else {
            // Compares the pointer itself: refused news must leave it null, not pointing to an
            // empty text.
            EXPECT_EQ(nullptr, launcher.newsText);
        }
    }
}

// Requests whose target carries a query string, in order.
static std::vector<std::string> queriedRequests(GameServer& g) {
    std::vector<std::string> targets;
    for (const std::string& target : g.runRequests()) {
        if (target.find('?') != std::string::npos) {
            targets.push_back(target);
        }
    }
    return targets;
}

// A cache that holds a text of one publish beside the signature of another
// (each expires on its own schedule): the pair is asked for once more with a
// query string no cache holds, the same for both, and the run goes on. A
// pair that still does not match is refused as before, after that one
// extra pair.
TEST_F(SignedRun, TextAndSignatureOfDifferentAgesAreAskedForOnceMorePastTheCache) {
    // Never served; it exists only so that a genuine signature over a different text can be made.
    const std::string oldConfig = "title=Old Dusk\n";
    const std::string config = "title=New Dusk\n";
    const struct {
        const char* what;
        const char* target;  // whose first signature is stale
        bool staleEverywhere;
        bool accepted;
    } cases[] = {
        {"manifest", "/manifest.txt", false, true},
        {"configuration", "/launcher/config.txt", false, true},
        {"manifest, stale past the cache too", "/manifest.txt", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        serveSignedManifest(g, 5, {{"launcher/config.txt", config}});
        // Version 4 against the served version 5. Its signature has the right key and the right
        // name, so nothing but the text fails to match.
        std::string oldManifest = GameServer::manifestFor(files, 4, false, true);
        g.server.setResource("/launcher/config.txt", config);
        g.server.setResource("/launcher/config.txt.sig",
                             trusted.signatureFile("launcher/config.txt", config));
        std::string target = c.target;
        std::string stale = target == "/manifest.txt"
                                ? trusted.signatureFile("manifest.txt", oldManifest)
                                : trusted.signatureFile("launcher/config.txt", oldConfig);
        TestHttpResponse staleSignature;
        staleSignature.body = stale;
        if (c.staleEverywhere) {
            // Replaces the good signature for good, so the request with the query string gets the
            // stale one as well.
            g.server.setResource(target + ".sig", staleSignature);
        } else {
            // Answers the first request only; the one with the query string then gets the good
            // signature set above.
            g.server.queueResponse(target + ".sig", staleSignature);
        }
        g.run();

        std::vector<std::string> queried = queriedRequests(g);
        // Exactly one extra pair, also in the row that ends refused, and none for the other text,
        // whose signature fitted at once. ASSERT, because both entries are indexed below.
        ASSERT_EQ(2u, queried.size());
        // Taken from the first request and then expected on the second, so the test needs no
        // knowledge of the value itself.
        std::string query = queried[0].substr(queried[0].find('?'));
        EXPECT_EQ(target + query, queried[0]);
        EXPECT_EQ(target + ".sig" + query, queried[1]);
        EXPECT_EQ(19u, query.size()) << query;  // "?r=" and 16 hex digits
        if (c.accepted) {
            expectInstalled(g);
            StateLockHold hold;
            EXPECT_STREQ(L"New Dusk", launcher.gameTitle);
        } else {
            expectRefused(g, unverifiedText);
        }
    }
}

// Without keys nothing changes: no signature is asked for, and the version
// floor is neither read nor written.
TEST_F(SignedRun, WithoutKeysNoSignatureIsAskedForAndNoFloorKept) {
    GameServer g;
    setTrustedKeysForTest({});
    g.server.setResource("/launcher/config.txt", "title=Plain\n");
    // With keys, an empty signature here and the untrusted one on the manifest below would both
    // fail, so a run that looked at either would show it.
    g.server.setResource("/launcher/config.txt.sig", "");
    std::string manifest = publish(g, 3);
    g.server.setResource("/manifest.txt.sig", untrusted.signatureFile("manifest.txt", manifest));
    // The state folder has to exist before the floor file can be written, and no run has had the
    // chance to create it yet.
    CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
    // Above the published version 3: a floor that was read would refuse the run, and one that was
    // written would no longer say 9.
    writeFileBytes(widen(floorPath(g)), "9\n");
    g.run();

    expectInstalled(g);
    for (const std::string& target : g.runRequests()) {
        EXPECT_EQ(std::string::npos, target.find(".sig")) << target;
    }
    std::string floor;
    ASSERT_TRUE(readFileBytes(widen(floorPath(g)), &floor));
    EXPECT_EQ("9\n", floor);
    StateLockHold hold;
    EXPECT_STREQ(L"Plain", launcher.gameTitle);
}

// The floor: the highest version a run completed to. A signed manifest below
// it is refused and touches nothing; the same or a higher one proceeds.
TEST_F(SignedRun, SignedManifestOlderThanTheGameIsRefused) {
    const struct {
        const char* what;
        // Null and "" are different cases: no file at all, and a file with nothing in it.
        const char* floorBefore;  // null: no file
        int version;              // -1: a manifest without a version line
        const wchar_t* refusal;   // null: accepted
        const char* floorAfter;
    } cases[] = {
        {"no floor yet", nullptr, 5, nullptr, "5\n"},
        {"older", "7\n", 6,
         L"This update is older than the game you have (version 6, you have 7). You can still "
         L"start the game, or press Retry.",
         "7\n"},
        {"same", "7\n", 7, nullptr, "7\n"},
        {"higher", "7\n", 8, nullptr, "8\n"},
        {"no version line", "7\n", -1,
         L"This update is older than the game you have (version 0, you have 7). You can still "
         L"start the game, or press Retry.",
         "7\n"},
        {"unreadable floor", "seven\n", 3, nullptr, "3\n"},
        {"empty floor", "", 3, nullptr, "3\n"},
        {"floor with a leading zero", "07\n", 3, nullptr, "3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        // The row without a version line is published as version 1 first, and the line is cut off
        // afterwards.
        std::string manifest = publish(g, c.version < 0 ? 1 : c.version);
        if (c.version < 0) {
            // Drops the first line, which holds the version. This happens before signing, so the
            // signature is valid and the missing version, counted as 0, is what gets refused.
            manifest = manifest.substr(manifest.find('\n') + 1);
            g.server.setResource("/manifest.txt", manifest);
        }
        g.server.setResource("/manifest.txt.sig", trusted.signatureFile("manifest.txt", manifest));
        CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
        if (c.floorBefore) {
            writeFileBytes(widen(floorPath(g)), c.floorBefore);
        }
        // No row publishes -3, so finding it after a refused run proves that the run stored no
        // version, not even 0.
        storeManifestVersion(-3);
        g.run();

        if (c.refusal) {
            expectRefused(g, c.refusal);
            EXPECT_EQ(-3, loadManifestVersion());
        } else {
            expectInstalled(g);
        }
        std::string floor;
        EXPECT_TRUE(readFileBytes(widen(floorPath(g)), &floor));
        // Refused rows keep their 7. A floor that does not parse counts as none, so "07" does not
        // hold back version 3 and is replaced by "3".
        EXPECT_EQ(c.floorAfter, floor);
        EXPECT_FALSE(fileExists(widen(floorPath(g) + ".tmp")));
    }
}

// The floor moves as soon as the manifest is taken, before any file is
// written, so a run that fails halfway has moved it too; a temporary file
// left by an interrupted write is no floor.
TEST_F(SignedRun, FloorMovesBeforeAnyFileIsWritten) {
    GameServer g;
    serveSignedManifest(g, 6);
    TestHttpResponse gone;
    gone.status = 404;
    // The manifest and its signature are good, so the run gets past the floor and fails only on
    // this file.
    g.server.setResource("/client/data/a.pak", gone);
    CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
    // 99 is far above version 6, so a run that took this leftover for the floor would be refused
    // as older.
    writeFileBytes(widen(floorPath(g) + ".tmp"), "99\n");
    g.run();
    EXPECT_EQ(Failed, loadPhase());
    std::string failedFloor;
    ASSERT_TRUE(readFileBytes(widen(floorPath(g)), &failedFloor));
    EXPECT_EQ("6\n", failedFloor);

    g.server.setResource("/client/data/a.pak", files[1].bytes);
    // Same folders, same version: the floor of 6 left by the failed run must not refuse version 6
    // itself.
    g.run();
    expectInstalled(g);
    std::string floor;
    ASSERT_TRUE(readFileBytes(widen(floorPath(g)), &floor));
    EXPECT_EQ("6\n", floor);
    EXPECT_FALSE(fileExists(widen(floorPath(g) + ".tmp")));
}

// Each value has one accepted spelling, the one formatVersionFloor writes, so signs, zeros or
// blanks that add nothing are refused and the valid rows can be checked both ways.
TEST(VersionFloor, TextIsTheDecimalVersionAndALineEnd) {
    const struct {
        // A std::string, because the last row has a zero byte inside and is built with its length;
        // a C string would end after the 7.
        std::string text;
        bool valid;
        // A long has 32 bits on Windows. The lowest value is written as -2147483647 - 1 because
        // 2147483648 does not fit one.
        long version;
    } cases[] = {
        {"0\n", true, 0},
        {"7\n", true, 7},
        {"2147483647\n", true, 2147483647},
        {"-2147483648\n", true, -2147483647 - 1},
        {"-5\n", true, -5},
        {"2147483648\n", false, 0},
        {"12345678901\n", false, 0},
        {"7", false, 0},
        {"7\r\n", false, 0},
        {"07\n", false, 0},
        {"-0\n", false, 0},
        {"+7\n", false, 0},
        {" 7\n", false, 0},
        {"7 \n", false, 0},
        {"\n", false, 0},
        {"-\n", false, 0},
        {"", false, 0},
        {std::string("7\0\n", 3), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a parser that reports success without storing a value is caught.
        long version = 99;
        EXPECT_EQ(c.valid, parseVersionFloor(c.text.data(), c.text.size(), &version));
        if (c.valid) {
            EXPECT_EQ(c.version, version);
            // The longest text, "-2147483648" with its line end, takes 12 characters. The returned
            // size is used below, so no terminator is relied on.
            char text[16];
            int size = formatVersionFloor(version, text);
            EXPECT_EQ(c.text, std::string(text, (size_t)size));
        }
    }
}
