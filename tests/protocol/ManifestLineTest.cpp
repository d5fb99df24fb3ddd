// The one reading of manifest lines that the launcher (loose values) and
// the publisher (strict flags) both take.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "protocol/ManifestLine.h"

namespace {

const std::string digest = "0123456789abcdefABCDEF0123456789";

ManifestLine parse(const std::string& line) {
    return parseManifestLine(line.data(), line.size());
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    const char* line;
    size_t length;
    while (nextManifestLine(text.data(), text.size(), at, line, length)) {
        lines.push_back(std::string(line, length));
    }
    return lines;
}

}  // namespace

TEST(ManifestLine, SplitsAtLineFeedsAndKeepsEmptyLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\nb\n", {"a\r", "", "b"}},
        {"\n\n", {"", ""}},
        {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.lines, linesOf(c.text));
    }
}

TEST(ManifestLine, TellsTheKindOfEachLine) {
    struct Case {
        std::string line;
        ManifestLineKind kind;
    };
    const Case cases[] = {
        {"", ManifestBlankLine},
        {"\r", ManifestBlankLine},
        {"\rversion\t5", ManifestBlankLine},
        {"version\t5", ManifestVersionLine},
        {"version\t", ManifestVersionLine},
        {"Version\t5", ManifestOtherLine},
        {"version 5", ManifestOtherLine},
        {"objects\t1", ManifestObjectsLine},
        {"objects\t1\r\n", ManifestObjectsLine},
        // Only the form this launcher knows; another says nothing to it.
        {"objects\t2", ManifestOtherLine},
        {"objects\t1\tx", ManifestOtherLine},
        {"Objects\t1", ManifestOtherLine},
        {digest + "\t10\tdata/a.pak", ManifestFileLine},
        {digest + "\t\t", ManifestFileLine},
        // The digest's place is fixed: the first TAB comes after 32 characters.
        {digest.substr(1) + "\t10\ta", ManifestOtherLine},
        {digest + "0\t10\ta", ManifestOtherLine},
        {digest + "\t10", ManifestOtherLine},
        {digest + "\t10\r\ta", ManifestOtherLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.kind, parse(c.line).kind);
    }
}

// The launcher reads leading digits as strtol does; the publisher accepts
// only what it writes.
TEST(ManifestLine, VersionIsReadLooselyAndFlaggedWhenNotPlain) {
    struct Case {
        const char* line;
        long version;
        bool plain;
    };
    const Case cases[] = {
        {"version\t7", 7, true},
        {"version\t0", 0, true},
        {"version\t2147483647", 2147483647L, true},
        {"version\t12abc", 12, false},
        {"version\t 12", 12, false},
        {"version\t-3", -3, false},
        {"version\t+3", 3, false},
        {"version\t", 0, false},
        {"version\t42\r\n", 42, true},
        {"version\t4\r2", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ManifestLine line = parse(c.line);
        ASSERT_EQ(ManifestVersionLine, line.kind);
        EXPECT_EQ(c.version, line.version);
        EXPECT_EQ(c.plain, line.versionIsPlain);
    }
    // Past 32 bits strtol's value depends on the platform's long; the
    // strict reading refuses it everywhere.
    EXPECT_FALSE(parse("version\t2147483648").versionIsPlain);
}

TEST(ManifestLine, FileFieldsAreReadLooselyAndFlaggedWhenNotPlain) {
    struct Case {
        std::string line;
        uint64_t size;
        bool sizePlain;
        bool md5Hex;
        std::string path;
    };
    const std::string notHex = "0123456789abcdefABCDEF012345678g";
    const Case cases[] = {
        {digest + "\t10\tdata/a.pak", 10, true, true, "data/a.pak"},
        {digest + "\t18446744073709551615\ta", UINT64_MAX, true, true, "a"},
        // Past 64 bits the loose reading saturates; the strict one refuses.
        {digest + "\t18446744073709551616\ta", UINT64_MAX, false, true, "a"},
        {digest + "\t12abc\ta", 12, false, true, "a"},
        {digest + "\t 12\ta", 12, false, true, "a"},
        {digest + "\t\t7a", 7, false, true, "7a"},
        {notHex + "\t5\ta", 5, true, false, "a"},
        // The path runs to the line's end, TABs and all, but not past a CR.
        {digest + "\t5\ta\tb\r\n", 5, true, true, "a\tb"},
        {digest + "\t5\ta\\b c", 5, true, true, "a\\b c"},
        {digest + "\t5\t", 5, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ManifestLine line = parse(c.line);
        ASSERT_EQ(ManifestFileLine, line.kind);
        EXPECT_EQ(c.line.substr(0, 32), line.md5);
        EXPECT_EQ(c.md5Hex, line.md5IsHex);
        EXPECT_EQ(c.size, line.size);
        EXPECT_EQ(c.sizePlain, line.sizeIsPlain);
        EXPECT_EQ(c.path, line.path);
    }
}

TEST(ManifestLine, ReleaseLinesCarryTheirValuesAndAFlagForTheStrictForm) {
    const std::string sha = std::string(62, 'a') + "09";
    struct Case {
        std::string line;
        ManifestLineKind kind;
        bool plain;
        std::string name;
        int64_t expires;
        std::string sha256;
    };
    const Case cases[] = {
        {"product\tDusk", ManifestProductLine, true, "Dusk", 0, ""},
        {"product\tA.b_c-9\r", ManifestProductLine, true, "A.b_c-9", 0, ""},
        {"product\t" + std::string(64, 'x'), ManifestProductLine, true, std::string(64, 'x'), 0,
         ""},
        {"product\t" + std::string(65, 'x'), ManifestProductLine, false, std::string(65, 'x'), 0,
         ""},
        {"product\t", ManifestProductLine, false, "", 0, ""},
        {"product\tDusk Two", ManifestProductLine, false, "Dusk Two", 0, ""},
        {"product\tD\xc3\xa9", ManifestProductLine, false, "D\xc3\xa9", 0, ""},
        {"expires\t2026-12-16T11:00:00Z", ManifestExpiresLine, true, "", 1797418800LL, ""},
        {"expires\t2026-12-16T11:00:00Z\r\n", ManifestExpiresLine, true, "", 1797418800LL, ""},
        {"expires\t2026-12-16", ManifestExpiresLine, false, "", 0, ""},
        {"expires\t", ManifestExpiresLine, false, "", 0, ""},
        {"resource\t" + sha + "\tlauncher/bg.jpg", ManifestResourceLine, true, "launcher/bg.jpg",
         0, sha},
        {"resource\t" + sha.substr(1) + "A\tlauncher/bg.jpg", ManifestResourceLine, false,
         "launcher/bg.jpg", 0, sha.substr(1) + "A"},
        {"resource\t" + sha + "\t", ManifestResourceLine, false, "", 0, sha},
        {"resource\t" + sha + "\ta\tb", ManifestResourceLine, false, "a\tb", 0, sha},
        {"resource\t" + sha, ManifestResourceLine, false, "", 0, ""},
        // Another word, or the tag without its TAB, is no release line.
        {"products\tDusk", ManifestOtherLine, false, "", 0, ""},
        {"expires", ManifestOtherLine, false, "", 0, ""},
        {"Product\tDusk", ManifestOtherLine, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ManifestLine line = parse(c.line);
        EXPECT_EQ(c.kind, line.kind);
        EXPECT_EQ(c.plain, line.valueIsPlain);
        EXPECT_EQ(c.name, line.name);
        EXPECT_EQ(c.expires, line.expires);
        EXPECT_EQ(c.sha256, line.sha256);
    }
}

// Launchers that know no sha256 line skip it: its first field is never 32
// characters long. Those that know it take only lower-case digests.
TEST(ManifestLine, Sha256LinesGiveDigestAndPathAndFlagTheirForm) {
    const std::string sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Case {
        std::string line;
        ManifestLineKind kind;
        std::string sha256;
        bool hex;
        std::string path;
    };
    const Case cases[] = {
        {"sha256\t" + sha + "\tdata/a.pak", ManifestSha256Line, sha, true, "data/a.pak"},
        {"sha256\t" + sha + "\tdata/a.pak\r\n", ManifestSha256Line, sha, true, "data/a.pak"},
        // The path runs to the line's end, TABs and all, as on a file line.
        {"sha256\t" + sha + "\ta\tb", ManifestSha256Line, sha, true, "a\tb"},
        {"sha256\t" + sha + "\t", ManifestSha256Line, sha, true, ""},
        // Upper case, a short or long digest, or another digit: not the form
        // the publisher writes.
        {"sha256\t0123456789ABCDEF" + sha.substr(16) + "\ta", ManifestSha256Line,
         "0123456789ABCDEF" + sha.substr(16), false, "a"},
        {"sha256\t" + sha.substr(1) + "\ta", ManifestSha256Line, sha.substr(1), false, "a"},
        {"sha256\t" + sha + "0\ta", ManifestSha256Line, sha + "0", false, "a"},
        {"sha256\t" + sha.substr(1) + "g\ta", ManifestSha256Line, sha.substr(1) + "g", false,
         "a"},
        {"sha256\t\ta", ManifestSha256Line, "", false, "a"},
        // No path field, another tag, or a CR before the path: no sha256 line.
        {"sha256\t" + sha, ManifestOtherLine, "", false, ""},
        {"sha256\t" + sha + "\r\ta", ManifestOtherLine, "", false, ""},
        {"SHA256\t" + sha + "\ta", ManifestOtherLine, "", false, ""},
        {"sha256 " + sha + "\ta", ManifestOtherLine, "", false, ""},
        {"sha512\t" + sha + sha + "\ta", ManifestOtherLine, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ManifestLine line = parse(c.line);
        EXPECT_EQ(c.kind, line.kind);
        EXPECT_EQ(c.sha256, line.sha256);
        EXPECT_EQ(c.hex, line.sha256IsHex);
        EXPECT_EQ(c.path, line.path);
        EXPECT_TRUE(line.md5.empty());
    }
}

// Launchers that know no zstd lines skip them: their first field is never
// 32 characters long.
TEST(ManifestLine, ZstdLinesGiveCompressedSizeAndPath) {
    struct Case {
        std::string line;
        ManifestLineKind kind;
        uint64_t size;
        bool sizePlain;
        std::string path;
    };
    const Case cases[] = {
        {"zstd\t1234\tdata/a.pak", ManifestZstdLine, 1234, true, "data/a.pak"},
        {"zstd\t1234\tdata/a.pak\r\n", ManifestZstdLine, 1234, true, "data/a.pak"},
        {"zstd\t18446744073709551615\ta", ManifestZstdLine, UINT64_MAX, true, "a"},
        // The path runs to the line's end, TABs and all, as on a file line.
        {"zstd\t5\ta\tb", ManifestZstdLine, 5, true, "a\tb"},
        {"zstd\t5\t", ManifestZstdLine, 5, true, ""},
        // Sizes read loosely, flagged when not what the publisher writes.
        {"zstd\t12x\ta", ManifestZstdLine, 12, false, "a"},
        {"zstd\t\ta", ManifestZstdLine, 0, false, "a"},
        {"zstd\t18446744073709551616\ta", ManifestZstdLine, UINT64_MAX, false, "a"},
        // No path field, another tag, or a CR before the path: no zstd line.
        {"zstd\t5", ManifestOtherLine, 0, false, ""},
        {"zstd\t5\r\ta", ManifestOtherLine, 0, false, ""},
        {"Zstd\t5\ta", ManifestOtherLine, 0, false, ""},
        {"zstd 5\ta", ManifestOtherLine, 0, false, ""},
        {"zstd-chunks\t1", ManifestZstdChunksLine, 0, false, ""},
        {"zstd-chunks\t1\r", ManifestZstdChunksLine, 0, false, ""},
        // Only the form this launcher knows; another says nothing to it.
        {"zstd-chunks\t2", ManifestOtherLine, 0, false, ""},
        {"zstd-chunks\t1\tx", ManifestOtherLine, 0, false, ""},
        {"zstd-chunks", ManifestOtherLine, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ManifestLine line = parse(c.line);
        EXPECT_EQ(c.kind, line.kind);
        EXPECT_EQ(c.size, line.size);
        EXPECT_EQ(c.sizePlain, line.sizeIsPlain);
        EXPECT_EQ(c.path, line.path);
        EXPECT_TRUE(line.md5.empty());
    }
    EXPECT_STREQ("zstd-chunks\t1", manifestZstdChunksLine);
}
