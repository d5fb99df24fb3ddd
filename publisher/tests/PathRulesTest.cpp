#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ManifestPathCases.h"
#include "PathRules.h"
#include "Utf8.h"
#include "protocol/UrlPath.h"
#include "protocol/WireLimits.h"

struct PathCase {
    std::string path;
    const char* problem;  // a part of the reason, or nullptr when accepted
};

static std::string repeat(const std::string& part, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += part;
    }
    return text;
}

TEST(PathRules, JudgesTheSharedTableAsTheLauncherDoes) {
    for (const ManifestPathCase& c : manifestPathCases()) {
        std::string problem = pathProblem(c.path);
        if (!c.problem) {
            EXPECT_EQ("", problem) << printable(c.path);
        } else {
            EXPECT_NE(std::string::npos, problem.find(c.problem))
                << printable(c.path) << " gave: " << problem;
        }
    }
}

// Rules of the publisher alone: a backslash inside a name, which the
// launcher would split, line breaks, which end a manifest line, and the
// length limits. \u4e16 takes 3 UTF-8 bytes.
TEST(PathRules, RefusesWhatTheLauncherWouldMisread) {
    const std::string han = u8"\u4e16";
    const PathCase cases[] = {
        {"a\\b.dat", "folder separator"},
        {"a\nb.dat", "line break"},
        {"a\rb.dat", "line break"},
        {repeat("a", maxPathChars + 1), "characters long"},
        // 113 characters of 3 bytes fit the length but not the download URL.
        {repeat(han, 114), "download URL"},
    };
    for (const PathCase& c : cases) {
        std::string problem = pathProblem(c.path);
        EXPECT_NE(std::string::npos, problem.find(c.problem))
            << printable(c.path) << " gave: " << problem;
    }
}

TEST(PathRules, LengthLimitsSitOnTheirBoundaries) {
    const std::string han = u8"\u4e16";
    const std::string emoji = u8"\U0001F600";
    EXPECT_EQ("", pathProblem(repeat("a", maxPathChars)));
    EXPECT_EQ("", pathProblem(repeat("a/", maxPathChars / 2 - 1) + "ab"));
    // Each of these counts two UTF-16 units and 12 URL bytes: at this limit
    // the URL is what stops them.
    EXPECT_EQ("", pathProblem(repeat(emoji, 85) + "12345"));
    EXPECT_NE("", pathProblem(repeat(emoji, 85) + "123456"));
    // Nine URL bytes per character: 113 fit the 1025 bytes that the longest
    // base URL path leaves of the transfer's 2047, 114 do not.
    EXPECT_EQ(1017u, encodedPathLength(repeat(han, 113)));
    EXPECT_EQ("", pathProblem(repeat(han, 113)));
    EXPECT_EQ("", pathProblem(repeat(han, 113) + "12345678"));
    EXPECT_NE("", pathProblem(repeat(han, 113) + "123456789"));
    EXPECT_EQ(1025u, maxEncodedPathBytes);
    EXPECT_EQ(1024u, maxPathChars);
    EXPECT_EQ(30968u, maxGameDirChars);
}

TEST(PathRules, EncodedLengthFollowsTheLaunchersEscapes) {
    EXPECT_EQ(strlen("Az09-_.~/x"), encodedPathLength("Az09-_.~/x"));
    // A space and each byte of a non-ASCII letter become %XX.
    EXPECT_EQ(strlen("a%20b/%C3%A9"), encodedPathLength(u8"a b/\u00e9"));
}

// Windows compares names by upper-casing each UTF-16 unit, non-ASCII
// letters too; letters whose upper case takes two characters stay.
TEST(PathRules, CaseFoldingFoldsLettersAsWindowsDoes) {
    const char* const same[][2] = {
        {"Data/README.txt", "data/readme.TXT"},
        {u8"\u00c4.pak", u8"\u00e4.pak"},
        {u8"Vi\u1ec6t/x", u8"vi\u1ec7T/X"},
        {u8"\u0391\u03b8\u03b7\u03bd\u03b1", u8"\u03b1\u0398\u0397\u039d\u0391"},
        {u8"\u041c\u043e\u0441\u043a\u0432\u0430", u8"\u043c\u041e\u0421\u041a\u0412\u0410"},
        {u8"\u1f80", u8"\u1f88"},
    };
    for (const auto& pair : same) {
        EXPECT_EQ(caseFoldedPath(pair[0]), caseFoldedPath(pair[1])) << pair[0];
    }
    const char* const apart[][2] = {
        {u8"stra\u00dfe", "STRASSE"},
        {u8"\U00010428", u8"\U00010400"},  // beyond the BMP: two units, left alone
        {"a.pak", "b.pak"},
    };
    for (const auto& pair : apart) {
        EXPECT_NE(caseFoldedPath(pair[0]), caseFoldedPath(pair[1])) << pair[0];
    }
    EXPECT_EQ("BAD\xFF", caseFoldedPath("bad\xFF"));
}
