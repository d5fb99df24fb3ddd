#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Options.h"
#include "Publish.h"
#include "PublishTestSupport.h"
#include "Verify.h"

namespace {

int verify(const TempTree& tree, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(tree.arg("out"), out);
    report = out.str();
    return status;
}

void publishBuild(const TempTree& tree) {
    PublishOptions options;
    options.buildDir = tree.arg("build");
    options.outDir = tree.arg("out");
    std::ostringstream out;
    ASSERT_EQ(0, publish(options, out, out)) << out.str();
}

}  // namespace

TEST(Verify, ListsEveryMissingShortOrAlteredFile) {
    TempTree tree;
    tree.write("build/intact.dat", "intact");
    tree.write("build/missing.dat", "missing");
    tree.write("build/sub/short.dat", "short file");
    tree.write("build/altered.dat", "altered");
    publishBuild(tree);
    std::string report;
    ASSERT_EQ(0, verify(tree, report)) << report;
    EXPECT_NE(std::string::npos, report.find("4 files, 30 bytes checked, 0 problems")) << report;

    fs::remove(tree.at("out/client/missing.dat"));
    tree.write("out/client/sub/short.dat", "short");
    tree.write("out/client/altered.dat", "ALTERED");
    EXPECT_EQ(1, verify(tree, report));
    const char* expected[] = {
        "client/missing.dat: missing",
        "client/sub/short.dat: size 5, manifest says 10",
        "client/altered.dat: MD5 ",
        "3 problems",
    };
    for (const char* text : expected) {
        EXPECT_NE(std::string::npos, report.find(text)) << text << "\n" << report;
    }
    EXPECT_EQ(std::string::npos, report.find("intact.dat")) << report;
}

TEST(Verify, ReportsManifestLinesTheLauncherWouldSkipOrRefuse) {
    TempTree tree;
    tree.write("out/client/x.dat", "abc");
    tree.write("out/manifest.txt",
               "version\t3\r\n"
               "900150983CD24FB0D6963F7D28E17F72\t3\tx.dat\r\n"
               "900150983cd24fb0d6963f7d28e17f7\t3\tshort-digest.dat\n"
               "900150983cd24fb0d6963f7d28e17f72\t3x\tletters.dat\n"
               "900150983cd24fb0d6963f7d28e17f72\t3\t../up.dat\n"
               "\n"
               "version 4\n"
               "sha256\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\tx.dat\n");
    std::string report;
    EXPECT_EQ(1, verify(tree, report));
    const char* expected[] = {
        "manifest line 3: not a file line",
        "manifest line 4: the size is not a plain number",
        "manifest line 5: \"../up.dat\" contains \"..\"",
        "manifest line 7: not a file line",
        "1 files, 3 bytes checked, 4 problems",
    };
    for (const char* text : expected) {
        EXPECT_NE(std::string::npos, report.find(text)) << text << "\n" << report;
    }

    fs::remove(tree.at("out/manifest.txt"));
    EXPECT_EQ(1, verify(tree, report));
    EXPECT_NE(std::string::npos, report.find("manifest.txt: cannot be read")) << report;
}

// Every file line needs its sha256 line, and the copy must match both
// digests: a copy with the listed MD5 but another SHA-256 is reported.
TEST(Verify, ChecksEverySha256LineAgainstTheCopy) {
    const std::string md5 = "900150983cd24fb0d6963f7d28e17f72";  // "abc"
    const std::string sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string other = "ca7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string head = "version\t1\n" + md5 + "\t3\tx.dat\n";
    struct Case {
        const char* name;
        std::string lines;  // after the file line
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"right", "sha256\t" + sha + "\tx.dat\n", {}},
        {"apart from its file line", "version\t1\nsha256\t" + sha + "\tx.dat\n", {}},
        {"another SHA-256", "sha256\t" + other + "\tx.dat\n",
         {"client/x.dat: SHA-256 " + sha + ", manifest says " + other}},
        {"none", "", {"client/x.dat: no sha256 line"}},
        {"for another path", "sha256\t" + sha + "\tX.dat\n",
         {"manifest line 3: a sha256 line for \"X.dat\", which no file line lists",
          "client/x.dat: no sha256 line"}},
        {"upper case", "sha256\tBA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"
                       "\tx.dat\n",
         {"manifest line 3: the SHA-256 is not 64 lower-case hexadecimal digits",
          "client/x.dat: no sha256 line"}},
        {"two that differ", "sha256\t" + sha + "\tx.dat\nsha256\t" + other + "\tx.dat\n",
         {"manifest line 4: another sha256 line for \"x.dat\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("out/client/x.dat", "abc");
        tree.write("out/manifest.txt", head + c.lines);
        std::string report;
        EXPECT_EQ(c.problems.empty() ? 0 : 1, verify(tree, report)) << report;
        for (const std::string& problem : c.problems) {
            EXPECT_NE(std::string::npos, report.find(problem)) << problem << "\n" << report;
        }
        std::string count = std::to_string(c.problems.size()) +
                            (c.problems.size() == 1 ? " problem\n" : " problems\n");
        EXPECT_NE(std::string::npos, report.find(count)) << report;
    }
}
