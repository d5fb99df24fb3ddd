/*
 * Runs whole publishes in a temporary folder tree and checks what ends up on disk. Each test
 * writes a build folder, calls runPublish with command-line arguments, then looks at the exit
 * status, the messages, the manifest or the files under the output folder. A publish is expected
 * to be all or nothing: a refused input or failed copy has to leave the output as it was. Several
 * successful runs are also handed to verifyPublished for a second judgement. Where a test
 * publishes more than once, the order matters, since a later run starts from what the earlier one
 * left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Options.h"
#include "Publish.h"
#include "PublishTestSupport.h"
#include "Verify.h"

namespace {

// Returns the status of verifyPublished; its text is dropped unless the caller passes a report to
// fill.
int runVerify(const std::string& outDir, std::string* report = nullptr) {
    std::ostringstream out;
    int status = verifyPublished(outDir, out);
    if (report) {
        *report = out.str();
    }
    return status;
}

// A million times "a" is a common test message for digests, and long enough that hashing and
// copying have to handle more than a short text.
const std::string million(1000000, 'a');

}  // namespace

TEST(Publish, WritesTheManifestAndCopiesExactly) {
    TempTree tree;
    // Each accented letter takes two bytes in UTF-8; the manifest must hold the name as those
    // bytes, not escaped.
    const std::string depot = u8"D\u00e9p\u00f4t/big.bin";
    tree.write("build/a.txt", "abc");
    tree.write("build/empty.dat", "");
    tree.write("build/sub dir/fox.txt", "The quick brown fox jumps over the lazy dog");
    tree.write("build/" + depot, million);
    tree.write("build/Z.txt", "hello\n");

    // The plain manifest, as --no-compress keeps it.
    PublishRun run =
        runPublish({tree.arg("build"), tree.arg("out"), "--version", "7", "--no-compress"});
    ASSERT_EQ(0, run.status) << run.err;

    // Sorted by bytes: "D" and "Z" before the lower-case names.
    // Each file line is followed by its file's SHA-256.
    EXPECT_EQ("version\t7\n"
              "objects\t1\n"
              "7707d6ae4e027c70eea2a935c2296f21\t1000000\t" + depot + "\n"
              "sha256\tcdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0\t" +
                  depot + "\n"
              "b1946ac92492d2347c6235b4d2611184\t6\tZ.txt\n"
              "sha256\t5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03\tZ.txt\n"
              "900150983cd24fb0d6963f7d28e17f72\t3\ta.txt\n"
              "sha256\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\ta.txt\n"
              "d41d8cd98f00b204e9800998ecf8427e\t0\tempty.dat\n"
              "sha256\te3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\t"
              "empty.dat\n"
              "9e107d9d372bb6826bd81d3542a419d6\t43\tsub dir/fox.txt\n"
              "sha256\td7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592\t"
              "sub dir/fox.txt\n",
              tree.read("out/manifest.txt"));
    EXPECT_EQ(million, tree.read("out/client/" + depot));
    EXPECT_EQ("abc", tree.read("out/client/a.txt"));
    // An empty file has no content to compare, so its presence is what counts; its manifest line
    // above has size 0.
    EXPECT_TRUE(tree.exists("out/client/empty.dat"));
    EXPECT_FALSE(tree.exists("out/.velmora-staging"));
    // No launcher input was given, so the folder for it must not appear either.
    EXPECT_FALSE(tree.exists("out/launcher"));
    EXPECT_EQ(0, runVerify(tree.arg("out")));
}

TEST(Publish, WritesNothingWhenAnyFileIsRefused) {
    TempTree tree;
    // An acceptable file beside the refused ones: it must not be published on its own.
    tree.write("build/good.dat", "good");
    tree.write("build/sub/a..b.dat", "two dots");
    tree.write("build/Velmora.dat", "the launcher's cache name");
    tree.write("build/sub/.velmora-publish-0", "a name the publisher's copies use");

    PublishRun run = runPublish({tree.arg("build"), tree.arg("out")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find(".velmora-publish-0: begins with")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("a..b.dat: contains \"..\"")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Velmora.dat: is a name the launcher uses"))
        << run.err;
    // The names are all judged before the run gives up, so one run reports the three problems
    // together.
    EXPECT_NE(std::string::npos, run.err.find("3 problems; nothing was written")) << run.err;
    // Even the output folder itself must not be created.
    EXPECT_FALSE(tree.exists("out"));

    // Over an earlier publish: it stays exactly as it was.
    fs::remove(tree.at("build/sub/.velmora-publish-0"));
    fs::remove(tree.at("build/sub/a..b.dat"));
    fs::remove(tree.at("build/Velmora.dat"));
    // With the three refused names gone, the same build goes through and leaves the publish that
    // the next run must not touch.
    ASSERT_EQ(0, runPublish({tree.arg("build"), tree.arg("out")}).status);
    std::string manifest = tree.read("out/manifest.txt");
    // A changed file and a new one stand beside the refused name, so a partly applied publish
    // would show in either of them.
    tree.write("build/good.dat", "changed");
    tree.write("build/new.dat", "new");
    tree.write("build/half.tarndl", "the launcher's partial download name");
    run = runPublish({tree.arg("build"), tree.arg("out")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("half.tarndl: is a name the launcher uses")) << run.err;
    // The old manifest and the old files have to stay together: a new manifest over old content
    // would list digests that do not match.
    EXPECT_EQ(manifest, tree.read("out/manifest.txt"));
    EXPECT_EQ("good", tree.read("out/client/good.dat"));
    EXPECT_FALSE(tree.exists("out/client/new.dat"));
    EXPECT_FALSE(tree.exists("out/.velmora-staging"));
}

#ifndef _WIN32
// Names that Linux allows and the launcher would reject or misread, each
// named in the refusal.
TEST(Publish, RefusesNamesOnlyLinuxCanHold) {
    TempTree tree;
    tree.write("build/ok.dat", "ok");
    tree.write("build/tab\there.dat", "1");
    tree.write("build/line\nbreak.dat", "2");
    // On Windows a colon cannot be part of a file name: it marks a drive or a stream.
    tree.write("build/colon:x.dat", "3");
    tree.write("build/back\\slash.dat", "4");
    tree.write("build/bad\xFF.dat", "5");
    // This path and the next differ only in letter case, in the folder as well as in the name, so
    // Windows would see one file.
    tree.write("build/Data/a.dat", "6");
    tree.write("build/data/A.dat", "7");
    // A file and a folder whose names differ only in case: on Windows "readme" cannot be both.
    tree.write("build/readme", "8");
    tree.write("build/README/x.dat", "9");
    // Windows folds non-ASCII letters too.
    tree.write(u8"build/\u00c4.pak", "10");
    tree.write(u8"build/\u00e4.pak", "11");
    tree.write(u8"build/\u1ec6/x.dat", "12");
    tree.write(u8"build/\u1ec7", "13");
    // A link to a folder is refused, while the link to a file made next is accepted, as the check
    // for file-link.dat below shows.
    fs::create_symlink(tree.at("build/Data"), tree.at("build/folder-link"));
    fs::create_symlink(tree.at("build/ok.dat"), tree.at("build/file-link.dat"));

    PublishRun run = runPublish({tree.arg("build"), tree.arg("out")});
    EXPECT_EQ(1, run.status);
    // Parts of the messages, looked up in any order. Tab, line break and the invalid byte are
    // expected as \x09, \x0A and \xFF, so that a strange name cannot break up the report.
    const char* expected[] = {
        "tab\\x09here.dat: contains a tab",
        "line\\x0Abreak.dat: contains a line break",
        "colon:x.dat: contains \":\"",
        "back\\slash.dat: contains \"\\\"",
        "bad\\xFF.dat: is not valid UTF-8",
        "is the same file as",
        "has the name of the folder",
        u8"\u00e4.pak: is the same file as \"\u00c4.pak\"",
        u8"\u1ec7: has the name of the folder \"\u1ec6\"",
        "folder-link: is a link to a folder",
    };
    for (const char* text : expected) {
        EXPECT_NE(std::string::npos, run.err.find(text)) << text << "\n" << run.err;
    }
    // Two refusals could hide a third, so the accepted link is checked by its absence from the
    // messages.
    EXPECT_EQ(std::string::npos, run.err.find("file-link.dat")) << run.err;
    EXPECT_FALSE(tree.exists("out"));
}

// A read that fails halfway through the copies: everything this publish
// made goes again and the earlier publish stays whole.
TEST(Publish, FailedCopyLeavesTheEarlierPublishWhole) {
    TempTree tree;
    // The first publish has "swap" as a file; the second build turns it into a folder, so undoing
    // the failed run has to bring a file back where a folder was wanted.
    tree.write("build/keep.dat", "keep");
    tree.write("build/swap", "a file the new tree makes a folder");
    ASSERT_EQ(0, runPublish({tree.arg("build"), tree.arg("out")}).status);
    std::string manifest = tree.read("out/manifest.txt");

    tree.write("build/keep.dat", "changed");
    fs::remove(tree.at("build/swap"));
    tree.write("build/swap/inner.dat", "now a folder");
    tree.write("build/new/deep/file.dat", "new");
    // Reading this kernel file at offset 0 fails.
    fs::create_symlink("/proc/self/mem", tree.at("build/unreadable.dat"));
    // The name of the link is acceptable, so the run gets past the name checks and fails only when
    // the content is read.
    PublishRun run = runPublish({tree.arg("build"), tree.arg("out")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("unreadable.dat: read failed")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("nothing was published")) << run.err;

    EXPECT_EQ(manifest, tree.read("out/manifest.txt"));
    EXPECT_EQ("keep", tree.read("out/client/keep.dat"));
    // Reading it as a file also shows that no folder was left in its place.
    EXPECT_EQ("a file the new tree makes a folder", tree.read("out/client/swap"));
    EXPECT_FALSE(tree.exists("out/client/new"));
    EXPECT_FALSE(tree.exists("out/.velmora-staging"));
    // The complete listing catches leftovers under names the checks above do not think of, such as
    // a temporary copy.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tree.at("out/client"))) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted before
    // comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"keep.dat", "swap"}), left);
}
#endif

TEST(Publish, LaysOutTheLauncherAndItsFiles) {
    TempTree tree;
    tree.write("build/game.exe", "game");
    // The input's own name does not matter: the launcher is published as client/Velmora.exe, with
    // its 15 bytes listed in the manifest like a game file.
    tree.write("Velmora-new.exe", "MZ new launcher");
    tree.write("config.txt", "title=Orlen\nexe=game.exe\n");
    tree.write("news.txt", "Hello\r\nplayers");
    tree.write("strings.txt", "button.retry=Th\xE1\xBB\xAD l\xE1\xBA\xA1i\n");
    tree.write("art/bg.jpg", "background");
    tree.write("art/banner1.jpg", "first");
    // There is no banner2.jpg; the gap is accepted and banner3.jpg keeps its number.
    tree.write("art/banner3.jpg", "third");
    // A file in the art folder that is not a known picture is left out with a note on the normal
    // output, and the publish still succeeds.
    tree.write("art/notes.txt", "not a picture");

    PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--launcher",
                          tree.arg("Velmora-new.exe"), "--config", tree.arg("config.txt"),
                          "--news", tree.arg("news.txt"), "--strings", tree.arg("strings.txt"),
                          "--art", tree.arg("art")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("notes.txt: not published")) << run.out;
    EXPECT_EQ("button.retry=Th\xE1\xBB\xAD l\xE1\xBA\xA1i\n", tree.read("out/launcher/strings.txt"));
    EXPECT_EQ("MZ new launcher", tree.read("out/client/Velmora.exe"));
    std::string manifest = tree.read("out/manifest.txt");
    // The leading tab makes the size match whole: 115 bytes would not pass for 15.
    EXPECT_NE(std::string::npos, manifest.find("\t15\tVelmora.exe\n")) << manifest;
    EXPECT_NE(std::string::npos, manifest.find("\t4\tgame.exe\n")) << manifest;
    EXPECT_EQ("title=Orlen\nexe=game.exe\n", tree.read("out/launcher/config.txt"));
    // The text is copied byte for byte, with its mix of \r\n and no final line break.
    EXPECT_EQ("Hello\r\nplayers", tree.read("out/launcher/news.txt"));
    EXPECT_EQ("background", tree.read("out/launcher/bg.jpg"));
    EXPECT_EQ("first", tree.read("out/launcher/banner1.jpg"));
    EXPECT_EQ("third", tree.read("out/launcher/banner3.jpg"));
    EXPECT_FALSE(tree.exists("out/launcher/notes.txt"));
    EXPECT_EQ(0, runVerify(tree.arg("out")));

    // New pictures replace the whole set; texts not given stay.
    tree.write("art2/banner2.jpg", "second");
    // Only --art is given this time, so the config must stay while the old pictures go, bg.jpg
    // included, though the new set has no background.
    run = runPublish({tree.arg("build"), tree.arg("out"), "--art", tree.arg("art2")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("second", tree.read("out/launcher/banner2.jpg"));
    EXPECT_FALSE(tree.exists("out/launcher/bg.jpg"));
    EXPECT_FALSE(tree.exists("out/launcher/banner1.jpg"));
    EXPECT_FALSE(tree.exists("out/launcher/banner3.jpg"));
    EXPECT_EQ("title=Orlen\nexe=game.exe\n", tree.read("out/launcher/config.txt"));
    // Without --launcher the launcher's entry is no longer listed.
    EXPECT_FALSE(tree.exists("out/client/Velmora.exe"));
}

TEST(Publish, RefusesLauncherInputsTheLauncherWouldMisread) {
    TempTree tree;
    // Differs from the published Velmora.exe only in case, so with --launcher two files would
    // claim one name on Windows.
    tree.write("build/Velmora.EXE", "the build's own launcher");
    tree.write("launcher.exe", "MZ");
    tree.write("config.txt", "\xEF\xBB\xBFtitle=Orlen\n");
    // A lone E9 byte is an accented letter in Latin-1, but in UTF-8 it begins a sequence that
    // never ends.
    tree.write("news.txt", "caf\xE9");
    // The literal is split because "b" is a hex digit: unsplit, the compiler would read it as part
    // of the \xBF escape.
    tree.write("strings.txt", "\xEF\xBB\xBF" "button.retry=Again\n");
    tree.write("art/bg.jpg", "abc");

    PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--launcher",
                          tree.arg("launcher.exe"), "--config", tree.arg("config.txt"), "--news",
                          tree.arg("news.txt"), "--strings", tree.arg("strings.txt"), "--art",
                          tree.arg("art")});
    EXPECT_EQ(1, run.status);
    const char* expected[] = {
        "Velmora.EXE: --launcher publishes client/Velmora.exe as well",
        "config.txt: begins with a byte-order mark",
        "news.txt: is not valid UTF-8",
        "strings.txt: begins with a byte-order mark",
        "bg.jpg: is too small to be a picture (3 bytes)",
        "5 problems; nothing was written",
    };
    // One wrong input of each kind is given, and a single run must name them all.
    for (const char* text : expected) {
        EXPECT_NE(std::string::npos, run.err.find(text)) << text << "\n" << run.err;
    }
    EXPECT_FALSE(tree.exists("out"));
}

TEST(Publish, RepublishReplacesChangedFilesAndRemovesUnlistedOnes) {
    TempTree tree;
    tree.write("build/keep.dat", "keep");
    tree.write("build/change.dat", "old");
    // The only file in its folder, so the emptied folder has to go as well as the file.
    tree.write("build/gone/old.dat", "gone");
    tree.write("build/swap", "a file first");
    PublishRun run = runPublish({tree.arg("build"), tree.arg("out")});
    ASSERT_EQ(0, run.status) << run.err;
    // Position 0 means the manifest begins with this line. Without --version the first publish is
    // 1 and the next one 2.
    EXPECT_EQ(0u, tree.read("out/manifest.txt").find("version\t1\n"));
    // It was never in a manifest, yet it must go: what stays under client/ is decided by the new
    // list, not by what the earlier publish wrote.
    tree.write("out/client/stray.txt", "put there by hand");

    fs::remove_all(tree.at("build/gone"));
    // A file has to make way for a folder of the same name, so the old one must be gone before
    // inner.dat can take its place.
    fs::remove(tree.at("build/swap"));
    tree.write("build/swap/inner.dat", "then a folder");
    tree.write("build/change.dat", "new content");
    run = runPublish({tree.arg("build"), tree.arg("out")});
    ASSERT_EQ(0, run.status) << run.err;

    EXPECT_EQ(0u, tree.read("out/manifest.txt").find("version\t2\n"));
    EXPECT_EQ("new content", tree.read("out/client/change.dat"));
    EXPECT_EQ("then a folder", tree.read("out/client/swap/inner.dat"));
    EXPECT_EQ("keep", tree.read("out/client/keep.dat"));
    EXPECT_FALSE(tree.exists("out/client/gone"));
    EXPECT_FALSE(tree.exists("out/client/stray.txt"));
    EXPECT_NE(std::string::npos, run.out.find("2 no longer listed removed")) << run.out;
    EXPECT_EQ(0, runVerify(tree.arg("out")));

    // Back from folder to file.
    fs::remove_all(tree.at("build/swap"));
    tree.write("build/swap", "a file again");
    // A given version may skip ahead: the last publish was 2, and this one is 40 rather than 3.
    ASSERT_EQ(0, runPublish({tree.arg("build"), tree.arg("out"), "--version", "40"}).status);
    EXPECT_EQ("a file again", tree.read("out/client/swap"));
    EXPECT_EQ(0u, tree.read("out/manifest.txt").find("version\t40\n"));
}

TEST(Publish, RefusesFoldersThatWouldMeetOrABusyOutput) {
    TempTree tree;
    tree.write("build/a.dat", "a");

    // An output inside the build folder would become part of the build at the next publish.
    PublishRun run = runPublish({tree.arg("build"), tree.arg("build/out")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("must not contain each other")) << run.err;
    // The opposite case: the output is the root of the tree, which contains the build folder.
    run = runPublish({tree.arg("build"), tree.arg("")});
    EXPECT_EQ(1, run.status);
    EXPECT_FALSE(tree.exists("client"));

    // An existing staging folder serves as the sign of a running publish; making it by hand stands
    // for that other run.
    fs::create_directories(tree.at("out/.velmora-staging"));
    run = runPublish({tree.arg("build"), tree.arg("out")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("another publish is running")) << run.err;
    EXPECT_FALSE(tree.exists("out/manifest.txt"));
    // It belongs to the other publish, so the refused run must not clear it away.
    EXPECT_TRUE(tree.exists("out/.velmora-staging"));

    // Uses out2 because out still counts as busy and would be refused for that reason instead.
    run = runPublish({tree.arg("missing"), tree.arg("out2")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("missing: is not a folder")) << run.err;
}
