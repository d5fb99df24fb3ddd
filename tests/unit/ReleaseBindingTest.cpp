// What binds a release for a launcher with keys: the product it is built
// for, the expiry, the floor kept before anything is written (in the
// profile and in the game folder), and the texts and pictures the signed
// manifest names. Replays of older releases and texts of another release
// or game are refused and change nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameServer.h"
#include "TestSigning.h"
#include "app/LauncherState.h"
#include "protocol/UtcTime.h"
#include "update/KeptFloor.h"
#include "update/ReleaseCheck.h"

namespace {

const int64_t day = 86400;
const wchar_t* const unverifiedText =
    L"The update could not be verified. You can still start the game, or press Retry.";
const wchar_t* const expiredText =
    L"The update server's release has expired. You can still start the game, or press Retry.";

std::string sha256Of(const std::string& bytes) {
    return sha256Hex(bytes.data(), bytes.size());
}

// The digest comes before the name, with tabs between. The digest is taken from the very bytes
// given here, so a text served with other bytes no longer agrees with its line.
std::string resourceLine(const std::string& name, const std::string& bytes) {
    return "resource\t" + sha256Of(bytes) + "\t" + name + "\n";
}

// Sizes are the same in every version and only the pattern's second argument changes, so versions
// have to be told apart by their bytes and not by their lengths.
std::vector<GameFile> release(int version) {
    return {{"duskgame.exe", patternBytes(7000, version)},
            {"data/a.pak", patternBytes(3000, 100 + version)}};
}

// Both values carry the version, so a config from another release shows at once in the title or in
// the program name of the shared record.
std::string configFor(int version) {
    return "title=Dusk " + std::to_string(version) + "\nexe=dusk" + std::to_string(version) +
           ".exe\n";
}

// Each test gets a key pair of its own, made with the fixture, and SetUp then makes its public
// half the only trusted key. A test that needs no keys has to replace that list itself.
struct ReleaseRun : ::testing::Test {
    void SetUp() override { setTrustedKeysForTest({trusted.publicText}); }

    // Serves `files` as `version`, signed, with `extra` lines after the
    // files, and config.txt signed with the manifest binding it.
    std::string serve(GameServer& g, int version, const std::vector<GameFile>& files,
                      const std::string& extra = "") {
        // This comes first because the manifest and config set below must be the ones that remain
        // at their paths.
        g.publish(files, version, false, true);
        std::string config = configFor(version);
        // The text has to be complete before it is signed: the signature covers the extra lines
        // and the config's digest too, and a line added later would make it fail.
        std::string manifest = GameServer::manifestFor(files, version, false, true) + extra +
                               resourceLine("launcher/config.txt", config);
        g.server.setResource("/manifest.txt", manifest);
        g.server.setResource("/manifest.txt.sig", trusted.signatureFile("manifest.txt", manifest));
        g.server.setResource("/launcher/config.txt", config);
        g.server.setResource("/launcher/config.txt.sig",
                             trusted.signatureFile("launcher/config.txt", config));
        return manifest;
    }
    RunOutcome run(GameServer& g) {
        return g.runWith(windowProgressWithoutPictures(), {OrdinaryRun, nullptr});
    }
    // The file name is derived from the game folder, so each folder has its own floor in the
    // profile. The path is returned narrow, and callers widen it again before they open it.
    std::string profileFloorPath(const GameServer& g) {
        return narrow(g.appData.file(stateFileName(g.gameDir, L"ver")));
    }
    std::string folderFloor(const GameServer& g) {
        // A missing file reads as "(none)" and not as an empty text, so a comparison before and
        // after a run also notices a floor that was created or deleted.
        std::string text;
        return readFileBytes(g.gameDir + L"\\" + folderFloorName, &text) ? text : "(none)";
    }
    // Every file of the game folder with its bytes.
    std::vector<std::pair<std::string, std::string>> gameFolder(const GameServer& g) {
        std::vector<std::pair<std::string, std::string>> found;
        // Only these four paths are read, and one that can't be read is left out of the list. Two
        // lists are therefore equal only if the same files are present with the same bytes, and an
        // empty list means that none of the four is there.
        for (const char* path : {"duskgame.exe", "data/a.pak", "Velmora.exe", "velmora.floor"}) {
            std::string bytes;
            if (readFileBytes(g.gamePath(path), &bytes)) {
                found.push_back({path, bytes});
            }
        }
        return found;
    }

    TestKeyPair trusted;
};

}  // namespace

TEST(ReleaseCheck, ProductAndExpiryDecideWhetherASignedReleaseIsTaken) {
    // A fixed time lets the table test the grace to the second: an expiry of now - 86400 is still
    // taken, and now - 86401 is expired. With two expiry lines the earlier one decides, and one
    // that can't be read counts as expired.
    const int64_t now = 1800000000;
    const struct {
        const char* what;
        const char* product;  // built in
        std::string lines;
        ReleaseVerdict verdict;
    } cases[] = {
        {"nothing built in, nothing said", "", "", ReleaseTaken},
        {"nothing built in, any product", "", "product\tOther\n", ReleaseTaken},
        {"its product", "Dusk", "product\tDusk\n", ReleaseTaken},
        {"its product, CR LF", "Dusk", "product\tDusk\r\n", ReleaseTaken},
        {"another product", "Dusk", "product\tOther\n", ReleaseOtherProduct},
        {"the same name in other case", "Dusk", "product\tdusk\n", ReleaseOtherProduct},
        {"no product line", "Dusk", "", ReleaseOtherProduct},
        {"its own and another", "Dusk", "product\tDusk\nproduct\tOther\n", ReleaseOtherProduct},
        {"expires later", "", "expires\t" + formatUtcTime(now + 10 * day) + "\n", ReleaseTaken},
        {"expired within the day of grace", "",
         "expires\t" + formatUtcTime(now - day + 1) + "\n", ReleaseTaken},
        {"expired a day ago to the second", "", "expires\t" + formatUtcTime(now - day) + "\n",
         ReleaseTaken},
        {"expired past the grace", "", "expires\t" + formatUtcTime(now - day - 1) + "\n",
         ReleaseExpired},
        {"the earliest of two counts", "",
         "expires\t" + formatUtcTime(now + day) + "\nexpires\t" + formatUtcTime(now - 3 * day) +
             "\n",
         ReleaseExpired},
        {"an expiry that is no time", "", "expires\tnext week\n", ReleaseExpired},
        {"another product before the expiry", "Dusk",
         "product\tOther\nexpires\t" + formatUtcTime(now - 9 * day) + "\n", ReleaseOtherProduct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The version line is the same in every case, so the verdict depends only on the added
        // lines and the built-in product. Where both product and expiry are wrong, the verdict
        // names the product.
        std::string manifest = "version\t3\n" + c.lines;
        EXPECT_EQ(c.verdict, judgeRelease(readManifestRelease(manifest.c_str()), c.product, now));
    }
}

TEST(ReleaseCheck, AResourceIsBoundOnlyByLinesThatAgree) {
    // This is the well-known SHA-256 of the three bytes "abc", so the first check ties sha256Hex
    // to the standard before the digests are used below.
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(abc, sha256Hex("abc", 3));
    const std::string other(64, 'e');
    // The news lines agree and count as one, while the two for bg.jpg differ in their digests. The
    // digest for strings.txt has the right length, 62 characters plus 2, and is malformed only
    // through its capital letters.
    std::string manifest = "version\t1\n"
                           "resource\t" + abc + "\tlauncher/news.txt\n"
                           "resource\t" + abc + "\tlauncher/news.txt\n"
                           "resource\t" + abc + "\tlauncher/bg.jpg\n"
                           "resource\t" + other + "\tlauncher/bg.jpg\n"
                           "resource\t" + abc.substr(2) + "AB\tlauncher/strings.txt\n";
    ManifestRelease parsed = readManifestRelease(manifest.c_str());
    EXPECT_TRUE(resourceMatches(parsed, "launcher/news.txt", abc));
    EXPECT_FALSE(resourceMatches(parsed, "launcher/news.txt", other));
    // Two lines that disagree bind nothing; nor does a malformed one.
    EXPECT_FALSE(resourceMatches(parsed, "launcher/bg.jpg", abc));
    EXPECT_EQ("", resourceSha256(parsed, "launcher/bg.jpg"));
    EXPECT_EQ("", resourceSha256(parsed, "launcher/strings.txt"));
    // A name that no line mentions is not bound either, so the absence of a line never counts as a
    // match.
    EXPECT_FALSE(resourceMatches(parsed, "launcher/config.txt", abc));
}

// The rollback and mix-and-match table: each attack comes after the game
// reached release 7 in its own way, and each is refused without a byte of
// the game folder or a text changing.
TEST_F(ReleaseRun, OlderReleasesAnotherGameAndOlderTextsAreRefused) {
    // The steps are plain function pointers, which only lambdas without captures convert to. That
    // is why the fixture and the server are passed in as arguments.
    struct Case {
        const char* what;
        // Brings the game to release 7 (or not at all).
        void (*before)(ReleaseRun& t, GameServer& g);
        // Serves the attack.
        void (*attack)(ReleaseRun& t, GameServer& g);
        const wchar_t* refusal;  // null: the run ends well but applies nothing old
    };
    const Case cases[] = {
        {"previous manifest after a self-update run",
         [](ReleaseRun& t, GameServer& g) {
             std::vector<GameFile> files = release(7);
             // With the launcher's own program among the files, the run ends in a restart and not
             // as updated. The floor of 7 must already be kept by then, or release 6 would be
             // taken afterwards.
             files.push_back({"Velmora.exe", patternBytes(5000, 77)});
             t.serve(g, 7, files);
             EXPECT_EQ(RunRestarting, t.run(g).result);
         },
         [](ReleaseRun& t, GameServer& g) { t.serve(g, 6, release(6)); },
         L"This update is older than the game you have (version 6, you have 7). You can still "
         L"start the game, or press Retry."},
        {"previous manifest after a run that failed after moving a file",
         [](ReleaseRun& t, GameServer& g) {
             t.serve(g, 7, release(7));
             // The missing a.pak makes the run fail halfway, with one file of release 7 already in
             // place. A floor written only at the end of a good run would not be there to refuse
             // release 6.
             TestHttpResponse gone;
             gone.status = 404;
             g.server.setResource("/client/data/a.pak", gone);
             // One at a time: duskgame.exe is in place before a.pak fails,
             // which would otherwise end its transfer wherever it stood.
             launcher.connections = 1;
             EXPECT_EQ(RunNotOnServer, t.run(g).result);
             std::string moved;
             EXPECT_TRUE(readFileBytes(g.gamePath("duskgame.exe"), &moved));
             EXPECT_EQ(release(7)[0].bytes, moved);
         },
         [](ReleaseRun& t, GameServer& g) { t.serve(g, 6, release(6)); },
         L"This update is older than the game you have (version 6, you have 7). You can still "
         L"start the game, or press Retry."},
        {"previous manifest with a fresh profile",
         [](ReleaseRun& t, GameServer& g) {
             t.serve(g, 7, release(7));
             EXPECT_EQ(RunUpdated, t.run(g).result);
             // With the profile's floor gone, only the copy in the game folder still knows of
             // release 7. The delete is checked because a floor left in the profile would let the
             // case pass for the wrong reason.
             EXPECT_TRUE(DeleteFileW(widen(t.profileFloorPath(g)).c_str()));
         },
         [](ReleaseRun& t, GameServer& g) { t.serve(g, 6, release(6)); },
         L"This update is older than the game you have (version 6, you have 7). You can still "
         L"start the game, or press Retry."},
        {"another product's signed manifest",
         [](ReleaseRun&, GameServer&) { setProductForTest("Dusk"); },
         [](ReleaseRun& t, GameServer& g) { t.serve(g, 8, release(8), "product\tOther\n"); },
         unverifiedText},
        {"a manifest naming no product",
         [](ReleaseRun&, GameServer&) { setProductForTest("Dusk"); },
         [](ReleaseRun& t, GameServer& g) { t.serve(g, 8, release(8)); }, unverifiedText},
        {"the current manifest with an older signed config",
         [](ReleaseRun& t, GameServer& g) {
             t.serve(g, 7, release(7));
             EXPECT_EQ(RunUpdated, t.run(g).result);
         },
         [](ReleaseRun& t, GameServer& g) {
             t.serve(g, 7, release(7));
             // The older config has a valid signature from the trusted key, so the signature can't
             // tell it from the current one. Only the digest in the manifest of release 7 does.
             // The run still ends well, and the title of release 7 stays.
             std::string old = configFor(6);
             g.server.setResource("/launcher/config.txt", old);
             g.server.setResource("/launcher/config.txt.sig",
                                  t.trusted.signatureFile("launcher/config.txt", old));
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The product is a setting that outlasts a case. Without this reset, "Dusk" from one case
        // would carry over into the next and refuse manifests that name no product.
        setProductForTest("");
        GameServer g;
        c.before(*this, g);
        // The state is recorded after the first step and before the second, so the comparisons
        // below show only what the refused release or text changed.
        std::vector<std::pair<std::string, std::string>> folderBefore = gameFolder(g);
        std::string floorBefore = folderFloor(g);
        std::wstring titleBefore;
        std::wstring exeBefore;
        {
            // The inner block ends the hold before the next step and the run begin. The values are
            // copied out so that they can be compared later.
            StateLockHold hold;
            titleBefore = launcher.gameTitle;
            exeBefore = launcher.gameExe;
        }
        c.attack(*this, g);
        RunOutcome outcome = run(g);
        if (c.refusal) {
            EXPECT_NE(RunUpdated, outcome.result);
            expectRunFailed(c.refusal);
        } else {
            // Release 7 is already installed in full, so the run has nothing to fetch, and the
            // config that was turned away does not make it fail.
            EXPECT_EQ(RunUpToDate, outcome.result);
        }
        EXPECT_EQ(folderBefore, gameFolder(g));
        EXPECT_EQ(floorBefore, folderFloor(g));
        StateLockHold hold;
        EXPECT_EQ(titleBefore, launcher.gameTitle);
        EXPECT_EQ(exeBefore, launcher.gameExe);
        // This doesn't rely on the recorded title: it would also catch a title of release 6 that
        // was there before the comparison began.
        EXPECT_EQ(std::wstring::npos, std::wstring(launcher.gameTitle).find(L"Dusk 6"));
    }
}

// The floor is kept in both places as soon as the manifest is taken; the
// higher of the two counts, so a lower one in either place (a restored
// profile, an older game folder copy) does not let an older release in.
TEST_F(ReleaseRun, FloorIsKeptInBothPlacesAndTheHigherCounts) {
    // A version equal to the floor is taken, as with 9 against 9, and only a lower one is refused.
    // A floor that can't be read counts as none, so the 5 in the other place decides. Once a
    // release is taken, both files hold its version, even where one was missing before.
    const struct {
        const char* what;
        const char* profile;  // null: none
        const char* folder;
        int version;
        bool taken;
        const char* after;  // both places afterwards
    } cases[] = {
        {"none yet", nullptr, nullptr, 5, true, "5\n"},
        {"profile higher", "9\n", "4\n", 8, false, nullptr},
        {"folder higher", "4\n", "9\n", 8, false, nullptr},
        {"folder only", nullptr, "9\n", 9, true, "9\n"},
        {"both lower", "3\n", "4\n", 6, true, "6\n"},
        {"folder unreadable", "5\n", "x\n", 6, true, "6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        // The floors are written before any run of this case, so the profile's directory is made
        // here by hand. The result is ignored because a directory that already exists serves as
        // well.
        CreateDirectoryW(g.appData.file(L"OrlenQuillon").c_str(), nullptr);
        if (c.profile) {
            writeFileBytes(widen(profileFloorPath(g)), c.profile);
        }
        if (c.folder) {
            writeFileBytes(g.gameDir + L"\\" + folderFloorName, c.folder);
        }
        serve(g, c.version, release(c.version));
        RunOutcome outcome = run(g);
        // The refusal has a result of its own, so a run that failed for another reason, such as a
        // bad signature, would not pass as an older update.
        EXPECT_EQ(c.taken ? RunUpdated : RunOlderUpdate, outcome.result);
        if (c.taken) {
            std::string profile;
            EXPECT_TRUE(readFileBytes(widen(profileFloorPath(g)), &profile));
            EXPECT_EQ(c.after, profile);
            EXPECT_EQ(c.after, folderFloor(g));
        }
    }
}

TEST_F(ReleaseRun, ExpiredReleaseIsRefusedAfterADayOfGraceAndTouchesNothing) {
    // The run isn't given a time, so these expiries are set around the real clock. They keep hours
    // away from the limit: one hour ago is well within the grace of a day and two days ago is well
    // past it, so the seconds a run takes can't change the outcome.
    const int64_t now = utcNowSeconds();
    const struct {
        const char* what;
        std::string lines;
        bool taken;
    } cases[] = {
        {"no expiry", "", true},
        {"expires next week", "expires\t" + formatUtcTime(now + 7 * day) + "\n", true},
        {"expired an hour ago", "expires\t" + formatUtcTime(now - 3600) + "\n", true},
        {"expired two days ago", "expires\t" + formatUtcTime(now - 2 * day) + "\n", false},
        {"unreadable expiry", "expires\t2026-13-01T00:00:00Z\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g;
        serve(g, 4, release(4), c.lines);
        RunOutcome outcome = run(g);
        if (c.taken) {
            EXPECT_EQ(RunUpdated, outcome.result);
            EXPECT_EQ("4\n", folderFloor(g));
            continue;
        }
        EXPECT_EQ(RunExpired, outcome.result);
        expectRunFailed(expiredText);
        // No game file was even asked for, so the expiry is judged before the downloads begin and
        // not after them.
        EXPECT_TRUE(g.clientRequests().empty());
        EXPECT_TRUE(gameFolder(g).empty());
        StateLockHold hold;
        // The config served here would have set the title to "Dusk 4", so the unchanged title
        // shows that the texts of an expired release are not applied either.
        EXPECT_STREQ(L"Orlen", launcher.gameTitle);
    }
}

namespace {

// The callback ignores its context pointer and leaves its results in these globals. They outlast a
// run, so each case must clear both before it starts.
PictureDigests handedDigests;
int digestCalls = 0;

void keepDigests(void*, const PictureDigests& digests) {
    handedDigests = digests;
    digestCalls++;
}

}  // namespace

// The pictures' digests go to the front-end from the verified manifest
// only; without keys none go, and every picture may show as before.
TEST_F(ReleaseRun, PictureDigestsComeFromTheVerifiedManifest) {
    // This is a copy, so the callback set on the next line stays within this test and doesn't
    // reach other runs that use the shared progress.
    RunProgress progress = *windowProgressWithoutPictures();
    progress.pictureDigests = keepDigests;
    const std::string bg = "background bytes";
    const std::string banner2 = "second banner";
    // A refused manifest and a launcher without keys both leave the digests empty, and only the
    // number of calls tells them apart: one call with empty digests for the first, none for the
    // second.
    const struct {
        const char* what;
        bool keys;
        bool signedManifest;
        int calls;
        std::string bg;
        std::string banner2;
    } cases[] = {
        {"verified", true, true, 1, sha256Of(bg), sha256Of(banner2)},
        {"refused manifest", true, false, 1, "", ""},
        {"no keys", false, true, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This replaces the key that SetUp trusted, and an empty list stands for a launcher
        // without keys.
        setTrustedKeysForTest(c.keys ? std::vector<std::string>{trusted.publicText}
                                     : std::vector<std::string>{});
        GameServer g;
        serve(g, 3, release(3),
              resourceLine("launcher/bg.jpg", bg) + resourceLine("launcher/banner2.jpg", banner2));
        if (!c.signedManifest) {
            // Only the signature is replaced, after everything else is served. The manifest still
            // names both pictures, so the empty digests expected below can only come from the
            // refusal.
            g.server.setResource("/manifest.txt.sig", "");
        }
        handedDigests = PictureDigests();
        digestCalls = 0;
        g.runWith(&progress, {OrdinaryRun, nullptr});
        EXPECT_EQ(c.calls, digestCalls);
        EXPECT_EQ(c.bg, handedDigests.sha256[0]);
        EXPECT_EQ(c.banner2, handedDigests.sha256[2]);
        // The manifest names no picture for these slots, so they must stay empty. Slot 0 is the
        // background and slot 2 is banner2, so a digest put one place off would show up here.
        for (int i : {1, 3, 4, 5}) {
            EXPECT_EQ("", handedDigests.sha256[i]) << i;
        }
    }
}
