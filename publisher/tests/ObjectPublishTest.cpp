// objects/: each listed file again under a name made of its content, kept
// like the packs, checked by --verify.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ObjectPublish.h"
#include "PublishTestSupport.h"
#include "Verify.h"
#include "protocol/ServerLayout.h"

namespace {

// Known digests written out, not computed here, so a fault in the publisher's own hashing cannot
// agree with itself.
const std::string abcMd5 = "900150983cd24fb0d6963f7d28e17f72";
const std::string abcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string foxMd5 = "9e107d9d372bb6826bd81d3542a419d6";
const std::string fox = "The quick brown fox jumps over the lazy dog";

// The report is replaced on success as well as on failure, so an assertion on the status can print
// what the check found.
int verify(const TempTree& tree, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(tree.arg("out"), out);
    report = out.str();
    return status;
}

// An object's name holds both digest and size, so a caller passes the content's byte count too: 3
// for "abc", 43 for the fox sentence.
std::string object(const std::string& md5, uint64_t size) {
    return "out/" + objectName(md5, size);
}

}  // namespace

TEST(ObjectPublish, EveryListedFileIsAtItsContentNameSharingItsStorage) {
    TempTree tree;
    tree.write("build/a.txt", "abc");
    // Same content as a.txt, so both files share one object: the record checked below has two
    // object lines for three files.
    tree.write("build/copy of a.txt", "abc");
    tree.write("build/sub dir/fox.txt", fox);
    PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--version", "3"});
    ASSERT_EQ(0, run.status) << run.err;

    EXPECT_EQ("abc", tree.read(object(abcMd5, 3)));
    EXPECT_EQ(fox, tree.read(object(foxMd5, 43)));
    // Stored once: links to the client/ copies.
    EXPECT_TRUE(fs::equivalent(tree.at(object(foxMd5, 43)), tree.at("out/client/sub dir/fox.txt")));
    // The record's file is named by the version, 3, but the sequence inside is 1, as this is the
    // first publish into the folder. Each object's folder is the first two digits of its MD5, so
    // 9001... lies in 90/.
    EXPECT_EQ("sequence\t1\n90/" + abcMd5 + "-3\n9e/" + foxMd5 + "-43\n",
              tree.read("out/objects/publishes/3.txt"));
    EXPECT_NE(std::string::npos, tree.read("out/manifest.txt").find("\nobjects\t1\n"));
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;
    EXPECT_FALSE(tree.exists("out/.velmora-staging"));
}

// A player who read an earlier manifest still finds its objects while that
// publish is kept; older ones go, and what a kept publish shares stays.
TEST(ObjectPublish, KeepsTheObjectsOfTheKeptPublishesOnly) {
    TempTree tree;
    std::vector<std::string> md5s;
    const std::vector<std::string> contents = {"abc", "release two", "release three!",
                                               "release four..."};
    // No --version is given, so the four runs become versions 1 to 4. With --keep 1, one earlier
    // publish stays beside the newest.
    for (size_t i = 0; i < contents.size(); i++) {
        tree.write("build/changing.txt", contents[i]);
        tree.write("build/same.txt", fox);
        PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--keep", "1"});
        ASSERT_EQ(0, run.status) << run.err;
    }
    // Releases 3 and 4 stay; 1 and 2 go, their records too.
    EXPECT_FALSE(tree.exists(object(abcMd5, 3)));
    EXPECT_FALSE(tree.exists("out/objects/publishes/1.txt"));
    EXPECT_FALSE(tree.exists("out/objects/publishes/2.txt"));
    EXPECT_TRUE(tree.exists("out/objects/publishes/3.txt"));
    // Release 1 already had this file, but releases 3 and 4 list it too, so removing the old
    // publishes must not take it.
    EXPECT_EQ(fox, tree.read(object(foxMd5, 43)));
    size_t objects = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree.at("out/objects"))) {
        // The records under publishes/ are regular files too and must not count as objects; the
        // condition adds 1 or 0.
        objects += entry.is_regular_file() && entry.path().parent_path().filename() != "publishes";
    }
    EXPECT_EQ(3u, objects);  // fox, release three, release four
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;
}

TEST(ObjectPublish, VerifyNamesMissingAndWrongObjects) {
    TempTree tree;
    tree.write("build/a.txt", "abc");
    tree.write("build/fox.txt", fox);
    ASSERT_EQ(0, runPublish({tree.arg("build"), tree.arg("out")}).status);
    // Only the name under objects/ goes; the file under client/ keeps its content.
    fs::remove(tree.at(object(abcMd5, 3)));
    // Another file under the name, not the linked copy changed in place.
    fs::remove(tree.at(object(foxMd5, 43)));
    // "cat" is as long as "dog", so the size in the name still fits and only the digest can tell.
    tree.write(object(foxMd5, 43), "The quick brown fox jumps over the lazy cat");

    std::string report;
    EXPECT_EQ(1, verify(tree, report));
    EXPECT_NE(std::string::npos, report.find(objectName(abcMd5, 3) + ": missing")) << report;
    EXPECT_NE(std::string::npos, report.find(objectName(foxMd5, 43) + ": MD5 ")) << report;
    // One problem for each object; the intact client/ copies must not add to the count.
    EXPECT_NE(std::string::npos, report.find("2 problems")) << report;
}

TEST(ObjectPublish, RecordsAreReadStrictly) {
    const std::string name = "90/" + abcMd5 + "-3";
    struct Case {
        std::string text;
        bool read;
    };
    // The sequence line alone is a valid record with no objects, but a sequence of 0 is refused. A
    // size has one accepted spelling: "-03" is refused though it means the same number as "-3".
    const Case cases[] = {
        {"sequence\t4\n" + name + "\n", true},
        {"sequence\t4\n", true},
        {"sequence\t0\n", false},
        {"sequence\t4\n" + name, false},             // cut short
        {"sequence\t4\n91/" + abcMd5 + "-3\n", false},  // wrong folder
        {"sequence\t4\n90/" + abcMd5 + "-03\n", false},
        {"sequence\t4\n90/" + abcMd5 + "-\n", false},
        {"sequence\t4\n../" + abcMd5 + "-3\n", false},
        {"list\t" + abcMd5 + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ObjectRecord record;
        EXPECT_EQ(c.read, parseObjectRecord(c.text, record));
    }
}

TEST(ObjectPublish, NoObjectsPublishesWhatEarlierPublishersDid) {
    TempTree tree;
    tree.write("build/a.txt", "abc");
    PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--no-objects"});
    ASSERT_EQ(0, run.status) << run.err;
    // Compared whole, so an "objects" line after the version would fail the test.
    EXPECT_EQ("version\t1\n" + abcMd5 + "\t3\ta.txt\nsha256\t" + abcSha256 + "\ta.txt\n",
              tree.read("out/manifest.txt"));
    EXPECT_FALSE(tree.exists("out/objects"));
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;
}
