/*
 * Checks how parseOptions turns a command line into a PublishOptions: the mode, the folders and
 * the options allowed in that mode. Accepted lines are followed by checks on the fields they set,
 * including defaults of options not given. Refused lines are kept in tables, and each must return
 * false with a reason in the error text. Some tests pass the same PublishOptions to several calls,
 * so a parse has to start afresh and not count an option of an earlier call as given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

TEST(Options, ReadsEveryOptionInAnyOrder) {
    PublishOptions options;
    std::string error;
    // The two folders are told apart by order alone, first build, then output, whatever options
    // stand between them. The version is the largest number a signed 32-bit integer holds.
    ASSERT_TRUE(parseOptions({"--art", "pics", "build", "--version", "2147483647", "out",
                              "--launcher", "L.exe", "--config", "c.txt", "--news", "n.txt"},
                             options, error))
        << error;
    EXPECT_EQ(ModePublish, options.mode);
    EXPECT_EQ("build", options.buildDir);
    EXPECT_EQ("out", options.outDir);
    EXPECT_TRUE(options.hasVersion);
    EXPECT_EQ(2147483647, options.version);
    EXPECT_EQ("L.exe", options.launcherExe);
    EXPECT_EQ("c.txt", options.configFile);
    EXPECT_EQ("n.txt", options.newsFile);
    EXPECT_EQ("pics", options.artDir);
    EXPECT_TRUE(options.chunks);
    EXPECT_EQ(3, options.keep);

    // 0 is a valid count and must not be taken for "not given", which yields the default of 3 seen
    // above.
    ASSERT_TRUE(parseOptions({"build", "out", "--keep", "0"}, options, error)) << error;
    EXPECT_EQ(0, options.keep);
    ASSERT_TRUE(parseOptions({"--no-chunks", "build", "out"}, options, error)) << error;
    EXPECT_FALSE(options.chunks);

    // The first parse put a version into this same object, and --verify refuses --version; the
    // line passes only if the earlier value no longer counts.
    ASSERT_TRUE(parseOptions({"--verify", "out"}, options, error)) << error;
    EXPECT_EQ(ModeVerify, options.mode);
    EXPECT_EQ("out", options.outDir);
    // --help wins over the missing output folder, which would otherwise be refused.
    ASSERT_TRUE(parseOptions({"build", "--help"}, options, error));
    EXPECT_EQ(ModeHelp, options.mode);
}

TEST(Options, ReadsKeysAndKeygen) {
    const std::string key =
        "BJ+lnxd9HoS5HJsa7VMqrOiP1b2P3CqxeohELl+RFZSVUmRr8lLW5wsvHRMLE16VofUQesiYJLttY1APPnHU+9M=";
    PublishOptions options;
    std::string error;
    ASSERT_TRUE(parseOptions({"keygen", "release.pem"}, options, error)) << error;
    EXPECT_EQ(ModeKeygen, options.mode);
    EXPECT_EQ("release.pem", options.keyFile);
    ASSERT_TRUE(parseOptions({"build", "out", "--key", "release.pem"}, options, error)) << error;
    EXPECT_EQ(ModePublish, options.mode);
    EXPECT_EQ("release.pem", options.keyFile);
    // Only the bare word selects key generation, so a build folder of that name can still be given
    // as ./keygen.
    ASSERT_TRUE(parseOptions({"./keygen", "out"}, options, error)) << error;
    EXPECT_EQ("./keygen", options.buildDir);
    // --public-key may be repeated and the keys are kept in order, duplicates included, whereas a
    // second --key is refused below.
    ASSERT_TRUE(parseOptions({"--verify", "out", "--public-key", key, "--public-key", key},
                             options, error))
        << error;
    EXPECT_EQ(ModeVerify, options.mode);
    EXPECT_EQ((std::vector<std::string>{key, key}), options.publicKeys);

    // --key goes with publishing and --public-key with --verify, so each is refused in the other
    // mode. A public key that lost its first character or gained a line break is refused too.
    const std::vector<std::vector<std::string>> mistakes = {
        {"keygen"},
        {"keygen", "a.pem", "b.pem"},
        {"keygen", "--key"},
        {"build", "out", "--key"},
        {"build", "out", "--key", "a.pem", "--key", "b.pem"},
        {"build", "out", "--public-key", key},
        {"--verify", "out", "--public-key"},
        {"--verify", "out", "--public-key", key.substr(1)},
        {"--verify", "out", "--public-key", key + "\n"},
        {"--verify", "out", "--key", "a.pem"},
    };
    for (const std::vector<std::string>& args : mistakes) {
        EXPECT_FALSE(parseOptions(args, options, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, RefusesMistakesWithAReason) {
    // 2147483648 is one more than the largest version accepted above. "--keep 2" is refused here
    // for standing with --no-chunks, not for its value.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"build"},
        {"build", "out", "extra"},
        {"build", "out", "--version"},
        {"build", "out", "--version", "-1"},
        {"build", "out", "--version", "2147483648"},
        {"build", "out", "--version", "12abc"},
        {"build", "out", "--version", "1", "--version", "2"},
        {"build", "out", "--art", "a", "--art", "b"},
        {"build", "out", "--colour"},
        {"build", "out", "--keep", "1001"},
        {"build", "out", "--keep", "-1"},
        {"build", "out", "--keep", "1", "--keep", "2"},
        {"build", "out", "--keep", "2", "--no-chunks"},
        {"--verify", "out", "--no-chunks"},
        {"--verify"},
        {"--verify", "out", "--version", "3"},
        {"--verify", "a", "b"},
    };
    for (const std::vector<std::string>& args : mistakes) {
        // Both are new for each line, so a reason found below was set by this very call.
        PublishOptions options;
        std::string error;
        EXPECT_FALSE(parseOptions(args, options, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, ReadsCompressionAndRefusesItsMistakes) {
    PublishOptions options;
    std::string error;
    ASSERT_TRUE(parseOptions({"build", "out"}, options, error)) << error;
    EXPECT_TRUE(options.compress);
    EXPECT_EQ(3, options.zstdLevel);
    PublishOptions plain;
    ASSERT_TRUE(parseOptions({"build", "out", "--no-compress"}, plain, error)) << error;
    EXPECT_FALSE(plain.compress);
    // Both ends of the accepted range and a value between them; giving a level leaves compression
    // on.
    for (int level : {1, 19, 22}) {
        PublishOptions leveled;
        ASSERT_TRUE(
            parseOptions({"build", "out", "--zstd-level", std::to_string(level)}, leveled, error))
            << error;
        EXPECT_TRUE(leveled.compress);
        EXPECT_EQ(level, leveled.zstdLevel);
    }
    // 0 and 23 lie just outside 1 to 22. A level contradicts --no-compress, and --verify takes
    // neither option.
    const std::vector<std::vector<std::string>> mistakes = {
        {"build", "out", "--zstd-level"},
        {"build", "out", "--zstd-level", "0"},
        {"build", "out", "--zstd-level", "23"},
        {"build", "out", "--zstd-level", "-1"},
        {"build", "out", "--zstd-level", "3", "--zstd-level", "4"},
        {"build", "out", "--zstd-level", "3", "--no-compress"},
        {"--verify", "out", "--no-compress"},
        {"--verify", "out", "--zstd-level", "3"},
    };
    for (const std::vector<std::string>& args : mistakes) {
        PublishOptions refused;
        EXPECT_FALSE(parseOptions(args, refused, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}
