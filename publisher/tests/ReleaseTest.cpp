// What binds a publish together for launchers with keys: the product, the
// expiry, the SHA-256 of every launcher text and picture served with the
// manifest; --verify's checks of them and refresh.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Keygen.h"
#include "ManifestText.h"
#include "Options.h"
#include "PublishTestSupport.h"
#include "Refresh.h"
#include "ReleaseLines.h"
#include "Verify.h"
#include "protocol/UtcTime.h"

namespace {

const int64_t day = 86400;
const std::string configSha = "3cd047c49491c60f9789a4aee87c137d90e36aad332ebf5fa356b384eebe2b04";
const std::string newsSha = "680a9721bfffa0bb549427c440a198a4e40d986c290f38a98ce6359cf5499e7f";
const std::string bgSha = "89b91df19d9d75d4cf36d9033d0789e7ecae0c233160c3be0d56e81027ab965a";
const std::string banner2Sha = "16367aacb67a4a017c8da8ab95682ccb390863780f7114dda0a0e0c55644c7c4";
const std::string newBgSha = "3cb1a3c0ed05797160da7d642a8b520c9f6b3af1a9cf4c2b57a75ced603e6b6b";

// A build, texts and pictures; the public key of key.pem when `signed`.
std::string prepare(const TempTree& tree, bool withKey) {
    tree.write("build/a.txt", "abc");
    tree.write("config.txt", "title=Dusk\n");
    tree.write("news.txt", "News\n");
    tree.write("art/bg.jpg", "background");
    tree.write("art/banner2.jpg", "second");
    if (!withKey) {
        return "";
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(0, keygen(tree.arg("key.pem"), out, err)) << err.str();
    return out.str().substr(0, 88);
}

std::vector<std::string> fullPublish(const TempTree& tree, std::vector<std::string> extra) {
    std::vector<std::string> args = {tree.arg("build"), tree.arg("out"), "--config",
                                     tree.arg("config.txt"), "--news", tree.arg("news.txt"),
                                     "--art", tree.arg("art")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::map<std::string, std::string> resourcesOf(const ParsedManifest& manifest) {
    std::map<std::string, std::string> resources;
    for (const auto& resource : manifest.resources) {
        resources[resource.second] = resource.first;
    }
    return resources;
}

int verifyOut(const TempTree& tree, const std::vector<std::string>& keys, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(tree.arg("out"), out, keys);
    report = out.str();
    return status;
}

PublishRun runRefresh(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"refresh"};
    all.insert(all.end(), args.begin(), args.end());
    PublishOptions options;
    std::string error;
    EXPECT_TRUE(parseOptions(all, options, error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    int status = refreshManifest(options, out, err);
    return {status, out.str(), err.str()};
}

// Every file under out/ but the manifest and its signature.
std::map<std::string, std::string> otherFiles(const TempTree& tree) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree.at("out"))) {
        std::string name = entry.path().lexically_relative(tree.at("out")).generic_u8string();
        if (entry.is_regular_file() && name != "manifest.txt" && name != "manifest.txt.sig") {
            files[name] = readBytes(entry.path());
        }
    }
    return files;
}

}  // namespace

TEST(Release, PublishBindsProductExpiryAndEveryServedResource) {
    TempTree tree;
    std::string publicKey = prepare(tree, true);
    int64_t before = nowSeconds();
    PublishRun run = runPublish(fullPublish(
        tree, {"--key", tree.arg("key.pem"), "--expires", "30", "--product", "Dusk.Two"}));
    int64_t after = nowSeconds();
    ASSERT_EQ(0, run.status) << run.err;

    ParsedManifest manifest = parseManifestText(tree.read("out/manifest.txt"));
    EXPECT_TRUE(manifest.problems.empty()) << manifest.problems[0];
    EXPECT_EQ("Dusk.Two", manifest.product);
    ASSERT_TRUE(manifest.hasExpires);
    EXPECT_LE(before + 30 * day, manifest.expires);
    EXPECT_GE(after + 30 * day, manifest.expires);
    std::map<std::string, std::string> expected = {{"launcher/config.txt", configSha},
                                                   {"launcher/news.txt", newsSha},
                                                   {"launcher/bg.jpg", bgSha},
                                                   {"launcher/banner2.jpg", banner2Sha}};
    EXPECT_EQ(expected, resourcesOf(manifest));
    std::string report;
    EXPECT_EQ(0, verifyOut(tree, {publicKey}, report)) << report;

    // The next publish brings one new picture as the set and nothing else:
    // the texts of the last one stay bound, the dropped picture goes, and
    // without the options there is no product or expiry.
    tree.write("art2/bg.jpg", "new background");
    run = runPublish({tree.arg("build"), tree.arg("out"), "--art", tree.arg("art2"), "--key",
                      tree.arg("key.pem")});
    ASSERT_EQ(0, run.status) << run.err;
    manifest = parseManifestText(tree.read("out/manifest.txt"));
    EXPECT_EQ("", manifest.product);
    EXPECT_FALSE(manifest.hasExpires);
    expected = {{"launcher/config.txt", configSha},
                {"launcher/news.txt", newsSha},
                {"launcher/bg.jpg", newBgSha}};
    EXPECT_EQ(expected, resourcesOf(manifest));
    EXPECT_EQ(0, verifyOut(tree, {publicKey}, report)) << report;
}

TEST(Release, VerifyReportsUnboundResourcesAndAnExpiredManifest) {
    struct Case {
        const char* what;
        void (*change)(const TempTree& tree);
        const char* problem;
    };
    const Case cases[] = {
        {"changed text",
         [](const TempTree& tree) { tree.write("out/launcher/news.txt", "Old news\n"); },
         "launcher/news.txt: SHA-256 "},
        {"removed picture",
         [](const TempTree& tree) { fs::remove(tree.at("out/launcher/bg.jpg")); },
         "launcher/bg.jpg: listed as a resource but missing"},
        {"picture without a line",
         [](const TempTree& tree) { tree.write("out/launcher/banner4.jpg", "fourth"); },
         "launcher/banner4.jpg: no resource line"},
        {"expired",
         [](const TempTree& tree) {
             std::string text = tree.read("out/manifest.txt");
             tree.write("out/manifest.txt", replaceExpiry(text, nowSeconds() - 60));
         },
         "manifest.txt expired at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        prepare(tree, false);
        PublishRun run = runPublish(fullPublish(tree, {"--expires", "2"}));
        ASSERT_EQ(0, run.status) << run.err;
        std::string report;
        ASSERT_EQ(0, verifyOut(tree, {}, report)) << report;
        c.change(tree);
        EXPECT_EQ(1, verifyOut(tree, {}, report));
        EXPECT_NE(std::string::npos, report.find(c.problem)) << report;
        EXPECT_NE(std::string::npos, report.find(" 1 problem\n")) << report;
    }
}

TEST(Release, RefreshSignsANewExpiryAndTouchesNoOtherFile) {
    TempTree tree;
    std::string publicKey = prepare(tree, true);
    PublishRun run = runPublish(fullPublish(
        tree, {"--key", tree.arg("key.pem"), "--expires", "1", "--product", "Dusk"}));
    ASSERT_EQ(0, run.status) << run.err;
    std::string published = tree.read("out/manifest.txt");
    std::string publishedSignature = tree.read("out/manifest.txt.sig");
    std::map<std::string, std::string> others = otherFiles(tree);

    int64_t before = nowSeconds();
    run = runRefresh({tree.arg("out"), "--key", tree.arg("key.pem"), "--expires", "90"});
    int64_t after = nowSeconds();
    ASSERT_EQ(0, run.status) << run.err;
    ParsedManifest manifest = parseManifestText(tree.read("out/manifest.txt"));
    ASSERT_TRUE(manifest.hasExpires);
    EXPECT_LE(before + 90 * day, manifest.expires);
    EXPECT_GE(after + 90 * day, manifest.expires);
    EXPECT_EQ(replaceExpiry(published, manifest.expires), tree.read("out/manifest.txt"));
    EXPECT_NE(publishedSignature, tree.read("out/manifest.txt.sig"));
    EXPECT_EQ(others, otherFiles(tree));
    EXPECT_FALSE(tree.exists("out/.velmora-staging"));
    std::string report;
    EXPECT_EQ(0, verifyOut(tree, {publicKey}, report)) << report;

    // From a timer, without --expires: as many days ahead as the last one.
    run = runRefresh({tree.arg("out"), "--key", tree.arg("key.pem")});
    ASSERT_EQ(0, run.status) << run.err;
    manifest = parseManifestText(tree.read("out/manifest.txt"));
    EXPECT_LE(before + 90 * day, manifest.expires);
    EXPECT_GE(nowSeconds() + 90 * day, manifest.expires);
    EXPECT_EQ(others, otherFiles(tree));
    EXPECT_EQ(0, verifyOut(tree, {publicKey}, report)) << report;
}

TEST(Release, RefreshThatCannotWorkChangesNothing) {
    struct Case {
        const char* what;
        bool withExpiry;
        std::vector<std::string> args;  // after OUT_DIR
        const char* error;
    };
    const Case cases[] = {
        {"no expiry to go by", false, {"--key", "key.pem"}, "has no expires line"},
        {"missing key", true, {"--key", "none.pem"}, "cannot be read as a key file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        prepare(tree, true);
        std::vector<std::string> extra = {"--key", tree.arg("key.pem")};
        if (c.withExpiry) {
            extra.insert(extra.end(), {"--expires", "3"});
        }
        ASSERT_EQ(0, runPublish(fullPublish(tree, extra)).status);
        std::string manifest = tree.read("out/manifest.txt");
        std::string signature = tree.read("out/manifest.txt.sig");
        std::vector<std::string> args = {tree.arg("out"), c.args[0], tree.arg(c.args[1])};
        PublishRun run = runRefresh(args);
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("nothing was changed")) << run.err;
        EXPECT_EQ(manifest, tree.read("out/manifest.txt"));
        EXPECT_EQ(signature, tree.read("out/manifest.txt.sig"));
        EXPECT_FALSE(tree.exists("out/.velmora-staging"));
    }
}

TEST(Release, OptionsOfExpiryProductAndRefresh) {
    PublishOptions options;
    std::string error;
    ASSERT_TRUE(parseOptions({"b", "o", "--expires", "36500", "--product", "A.b_c-9"}, options,
                             error))
        << error;
    EXPECT_TRUE(options.hasExpires);
    EXPECT_EQ(36500, options.expiresDays);
    EXPECT_EQ("A.b_c-9", options.product);
    ASSERT_TRUE(parseOptions({"refresh", "--key", "k.pem", "o", "--expires", "7"}, options, error))
        << error;
    EXPECT_EQ(ModeRefresh, options.mode);
    EXPECT_EQ("o", options.outDir);
    EXPECT_EQ("k.pem", options.keyFile);
    EXPECT_EQ(7, options.expiresDays);
    ASSERT_TRUE(parseOptions({"refresh", "o", "--key", "k.pem"}, options, error)) << error;
    EXPECT_FALSE(options.hasExpires);

    const std::vector<std::string> refused[] = {
        {"b", "o", "--expires", "0"},
        {"b", "o", "--expires", "36501"},
        {"b", "o", "--expires", "-1"},
        {"b", "o", "--expires", "1", "--expires", "1"},
        {"b", "o", "--product", "two words"},
        {"b", "o", "--product", std::string(65, 'p')},
        {"--verify", "o", "--expires", "3"},
        {"refresh", "o"},
        {"refresh", "--key", "k.pem"},
        {"refresh", "o", "p", "--key", "k.pem"},
        {"refresh", "o", "--key", "k.pem", "--product", "P"},
        {"refresh", "o", "--key", "k.pem", "--expires", "0"},
        {"refresh", "o", "--key", "k.pem", "--key", "k.pem"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.back());
        EXPECT_FALSE(parseOptions(args, options, error));
        EXPECT_FALSE(error.empty());
    }
}
