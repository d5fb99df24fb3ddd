// The URL path escape that the launcher requests with and the publisher
// measures by.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "protocol/ServerLayout.h"
#include "protocol/UrlPath.h"

namespace {

std::string encoded(const std::string& path, size_t capacity = 6000) {
    std::string out(capacity, '\x7F');
    if (!encodeUrlPath(path.c_str(), &out[0], capacity)) {
        return "(does not fit)";
    }
    return out.c_str();
}

}  // namespace

TEST(UrlPath, EscapesEveryByteButUnreservedOnesAndSeparators) {
    struct Case {
        const char* path;
        const char* encoded;
    };
    const Case cases[] = {
        {"data/pak/a.pak", "data/pak/a.pak"},
        {"data\\pak\\a.pak", "data/pak/a.pak"},
        {"a-b_c.d~e", "a-b_c.d~e"},
        {"AZaz09", "AZaz09"},
        {"Sav\xC3\xA9 Games/\xE2\x82\xAC.txt", "Sav%C3%A9%20Games/%E2%82%AC.txt"},
        {"x+y&z=%#?;'()[]!", "x%2By%26z%3D%25%23%3F%3B%27%28%29%5B%5D%21"},
        {"tab\there", "tab%09here"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"\x7F\xFF", "%7F%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.encoded, encoded(c.path));
        // What the publisher counts is what the launcher writes.
        EXPECT_EQ(strlen(c.encoded), encodedPathLength(c.path));
    }
}

// A byte is taken only while the text is at most capacity - 5 long, so an
// escape and the terminator always fit and nothing is written past them.
TEST(UrlPath, RefusesWhatWouldNotFitWhole) {
    EXPECT_EQ("abcdefghijkl", encoded("abcdefghijkl", 16));
    EXPECT_EQ("(does not fit)", encoded("abcdefghijklm", 16));
    EXPECT_EQ("abcdefghijk%20", encoded("abcdefghijk ", 16));
    EXPECT_EQ("(does not fit)", encoded("abcdefghijkl ", 16));
    EXPECT_EQ("", encoded("", 1));
    // No room even for the terminator: nothing is written.
    char untouched = 'x';
    EXPECT_FALSE(encodeUrlPath("", &untouched, 0));
    EXPECT_EQ('x', untouched);
    EXPECT_EQ("(does not fit)", encoded("a", 4));
    EXPECT_EQ("%20", encoded(" ", 5));
    EXPECT_EQ("%FF%FF%FF", encoded("\xFF\xFF\xFF", 11));
    EXPECT_EQ("(does not fit)", encoded("\xFF\xFF\xFF", 10));
}

TEST(ServerLayout, ChunkNamesLieInTheirFolders) {
    EXPECT_EQ("chunks/lists/0123456789abcdef0123456789abcdef.bin",
              chunkListName("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ("chunks/packs/pack-1_A.pack", chunkPackName("pack-1_A"));
    // The wide names the launcher requests are the same names.
    EXPECT_EQ(std::wstring(L"chunks/lists/"), chunkListsFolderW);
    EXPECT_EQ(std::wstring(L"manifest.txt"), manifestNameW);
}

// Content names: the same bytes always get the same name whatever case the
// manifest wrote the digest in, and two files that differ in size never
// share one.
TEST(ServerLayout, ObjectNamesFollowTheDigestAndSize) {
    struct Case {
        std::string md5;
        uint64_t size;
        std::string name;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", 0,
         "objects/01/0123456789abcdef0123456789abcdef-0"},
        {"ABCDEF0123456789ABCDEF0123456789", 4194304,
         "objects/ab/abcdef0123456789abcdef0123456789-4194304"},
        {"d41d8cd98f00b204e9800998ecf8427e", UINT64_MAX,
         "objects/d4/d41d8cd98f00b204e9800998ecf8427e-18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.md5);
        EXPECT_EQ(c.name, objectName(c.md5, c.size));
    }
    EXPECT_EQ(std::wstring(L"objects/"), objectsFolderW);
}
