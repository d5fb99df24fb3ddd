/*
 * Checks which file paths the publisher accepts, and the two helpers that measure and fold them.
 * pathProblem returns an empty text for a good path and a reason for a bad one, so the tests
 * compare with "" or look for a part of the reason. A path has to pass two separate limits: its
 * length in UTF-16 units and the length of its escaped form in a URL. The boundary tests build
 * paths with repeat to sit right at those limits.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "Limits.h"
#include "PathRules.h"
#include "Utf8.h"

struct PathCase {
    std::string path;
    const char* problem;  // a part of the reason, or nullptr when accepted
};

// Counts parts, not bytes: 152 repeats of a three-byte character are 152 characters and 456 bytes.
static std::string repeat(const std::string& part, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += part;
    }
    return text;
}

// \u00e9 takes 2 UTF-8 bytes, \u4e16 takes 3, \U0001F600 takes 4 and two
// UTF-16 units.
TEST(PathRules, RefusesWhatTheLauncherRejectsOrMisreads) {
    const std::string han = u8"\u4e16";
    // Several rows come in pairs that mark how far a rule reaches. "velmora.dat" is refused at the
    // top but accepted inside "sub", while the ending ".tarndl" is refused in any folder and in
    // either case, yet accepted as the ending of a folder. Device names count only as the whole
    // name before the dot, so "com9" is refused and "com10.dat" is not.
    const PathCase cases[] = {
        {"data/pak/a.pak", nullptr},
        {"sub/./x.dat", nullptr},
        {"./x.dat", nullptr},
        {"Game Data/with space.dat", nullptr},
        {u8"D\u00e9p\u00f4t/\u00dcber.dat", nullptr},
        {u8"emoji/\U0001F600.dat", nullptr},
        {"Velmora.exe", nullptr},
        {"sub/Velmora.dat", nullptr},
        {".hidden", nullptr},
        {"x.tarndl/inside.dat", nullptr},
        {"console.dat", nullptr},
        {"com10.dat", nullptr},

        {"", "empty"},
        {"bad\xFF.dat", "UTF-8"},
        {"overlong\xC0\xAF.dat", "UTF-8"},
        {"surrogate\xED\xA0\x80.dat", "UTF-8"},
        {"cut\xE4\xB8", "UTF-8"},
        {"beyond\xF4\x90\x80\x80", "UTF-8"},
        {"a\tb.dat", "tab"},
        {"a\nb.dat", "line break"},
        {"a\rb.dat", "line break"},
        {"bell\x07.dat", "control character"},
        {"../x.dat", "\"..\""},
        {"a..b.dat", "\"..\""},
        {"sub/..", "\"..\""},
        {"/x.dat", "separator"},
        {"\\x.dat", "separator"},
        {"C:/x.dat", "\":\""},
        {"x.dat:stream", "\":\""},
        {"a\\b.dat", "folder separator"},
        {"what?.dat", "<>\"|?*"},
        {"a*b", "<>\"|?*"},
        {"quote\".dat", "<>\"|?*"},
        {"trailing.", "dot or a space"},
        {"folder./x.dat", "dot or a space"},
        {"trailing ", "dot or a space"},
        {"CON", "device name"},
        {"sub/nul.txt", "device name"},
        {"Lpt1.dat", "device name"},
        {"com9", "device name"},
        {"x.dat.tarndl", "own files"},
        {"sub/X.TARNDL", "own files"},
        {"Velmora.exe.old", "own files"},
        {"velmora.dat", "own files"},
        {"Velmora.dat.tmp", "own files"},
        {"Velmora_bg.jpg", "own files"},
        {"Velmora_banner3.jpg", "own files"},
        {repeat("a", maxPathChars + 1), "characters long"},
        // 152 characters of 3 bytes fit the length but not the download URL.
        {repeat(han, 153), "download URL"},
    };
    for (const PathCase& c : cases) {
        std::string problem = pathProblem(c.path);
        if (!c.problem) {
            EXPECT_EQ("", problem) << printable(c.path);
        } else {
            // Looking for the expected part also fails a path that was refused by the wrong rule.
            EXPECT_NE(std::string::npos, problem.find(c.problem))
                << printable(c.path) << " gave: " << problem;
        }
    }
}

TEST(PathRules, LengthLimitsSitOnTheirBoundaries) {
    const std::string han = u8"\u4e16";
    const std::string emoji = u8"\U0001F600";
    EXPECT_EQ("", pathProblem(repeat("a", maxPathChars)));
    // With an even maxPathChars this is exactly the limit again, now spread over many one-letter
    // folders. The closing "ab" keeps the path from ending in a separator.
    EXPECT_EQ("", pathProblem(repeat("a/", maxPathChars / 2 - 1) + "ab"));
    // Each of these counts two UTF-16 units.
    EXPECT_EQ("", pathProblem(repeat(emoji, maxPathChars / 2)));
    // One unit over the limit, although the number of characters is only about half of it.
    // Counting code points would let this pass.
    EXPECT_NE("", pathProblem(repeat(emoji, maxPathChars / 2) + "a"));
    // Nine URL bytes per character: 152 fit the 1369 bytes left by the
    // longest base URL, 153 do not.
    EXPECT_EQ(1368u, encodedPathLength(repeat(han, 152)));
    // 152 characters leave one of the 1369 bytes unused; one more would need 1377.
    EXPECT_EQ("", pathProblem(repeat(han, 152)));
    // The limits are pinned as plain numbers, so a change to what they are derived from shows up
    // here.
    EXPECT_EQ(1369u, maxEncodedPathBytes);
    EXPECT_EQ(91u, maxGameDirChars);
}

// Letters, digits, "-_.~" and the slash count one byte each. In the second text "a", "b" and "/"
// stay as they are, and the space and the two bytes of the accented letter take three each, 12 in
// all.
TEST(PathRules, EncodedLengthFollowsTheLaunchersEscapes) {
    EXPECT_EQ(strlen("Az09-_.~/x"), encodedPathLength("Az09-_.~/x"));
    // A space and each byte of a non-ASCII letter become %XX.
    EXPECT_EQ(strlen("a%20b/%C3%A9"), encodedPathLength(u8"a b/\u00e9"));
}

// The accented capital stays a capital while the T beside it is lowered. Two paths that differ
// only in the case of such a letter therefore fold to different texts.
TEST(PathRules, CaseFoldingTouchesAsciiOnly) {
    EXPECT_EQ("data/readme.txt", caseFoldedPath("Data/README.txt"));
    EXPECT_EQ(u8"\u00c9t", caseFoldedPath(u8"\u00c9T"));
}
