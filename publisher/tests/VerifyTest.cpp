#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
               "version 4\n");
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
