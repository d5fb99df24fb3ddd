/*
 * Tests the text helpers: size and number formatting, cache lines, UTF-8 conversion and cutting,
 * and comparison without regard to case. The cases sit at the edges, where a buffer is exactly
 * full, a unit changes or a character spans several bytes. Formatting writes into the caller's
 * buffer, while utf8ToWide returns memory that the caller must free.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "net/TextHelpers.h"
#include "TestSupport.h"

struct SizeCase {
    uint64_t bytes;
    const wchar_t* text;
};

TEST(FormatSize, UnitBoundariesAndRounding) {
    // The unit follows from the byte count before rounding, so 1048575 bytes, one short of a
    // megabyte, read 1024.00 KB and not 1.00 MB. There is no unit below KB.
    const SizeCase cases[] = {
        {0, L"0.00 KB"},
        {512, L"0.50 KB"},
        {1048575, L"1024.00 KB"},
        {1048576, L"1.00 MB"},
        {1073741823, L"1024.00 MB"},
        {1073741824, L"1.00 GB"},
        {5000000000ull, L"4.66 GB"},
        {UINT64_MAX, L"17179869184.00 GB"},
        // 0.125 KB exactly: correct rounding of the exact value, ties to even.
        {128, L"0.12 KB"},
    };
    for (const SizeCase& c : cases) {
        wchar_t text[32];
        formatSize(text, c.bytes);
        EXPECT_STREQ(c.text, text) << c.bytes;
    }
}

TEST(FormatWide, CutsAtCapacityAndReportsFullLength) {
    wchar_t buffer[8];
    // The filler shows which elements a call has written.
    wmemset(buffer, L'#', 8);
    // The return value is the length the whole text needs, not what was stored: a capacity of 1
    // holds just the terminator, yet 5 comes back. A result at or above the capacity therefore
    // means the text was cut.
    EXPECT_EQ(5, formatWide(buffer, 1, L"%ls", L"hello"));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(L'#', buffer[1]);

    EXPECT_EQ(7, formatWide(buffer, 8, L"%ls", L"1234567"));
    EXPECT_STREQ(L"1234567", buffer);

    EXPECT_EQ(8, formatWide(buffer, 8, L"%ls", L"12345678"));
    EXPECT_STREQ(L"1234567", buffer);

    wmemset(buffer, L'#', 8);
    // With a capacity of 0 not even a terminator is written.
    EXPECT_EQ(3, formatWide(buffer, 0, L"abc"));
    EXPECT_EQ(L'#', buffer[0]);

    // The full text 42|wide!! has 9 characters, of which 7 fit beside the terminator.
    EXPECT_EQ(9, formatWide(buffer, 8, L"%d|%ls", 42, L"wide!!"));
    EXPECT_STREQ(L"42|wide", buffer);
}

TEST(FormatWide, DecimalPointIgnoresUserLocale) {
    // Regional settings with a decimal comma must not reach the texts: the
    // launcher never switches the runtime away from the "C" locale.
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    wchar_t text[32];
    formatSize(text, 1536);
    EXPECT_STREQ(L"1.50 KB", text);
}

TEST(FormatNarrow, EscapeAndDigestForms) {
    char out[8];
    EXPECT_EQ(3, formatNarrow(out, "%%%02X", 0x2F));
    EXPECT_STREQ("%2F", out);
    EXPECT_EQ(2, formatNarrow(out, "%02x", 0xAB));
    EXPECT_STREQ("ab", out);
}

TEST(WriteCacheLine, BlanksAndOneLineFeed) {
    TempFolder folder;
    std::wstring path = folder.file(L"line.txt");
    // Binary mode keeps the runtime from turning the line feed into a carriage return and line
    // feed, so the bytes compared are those the helper wrote.
    FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(out);
    writeCacheLine(out, "a", "b", "c", "d");
    fclose(out);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(path, &bytes));
    EXPECT_EQ(std::string("a b c d\n"), bytes);
}

TEST(Utf8ToWide, EmptyInvalidAndMultibyte) {
    wchar_t* empty = utf8ToWide("");
    EXPECT_EQ(0, empty[0]);
    EXPECT_EQ(0, empty[1]);  // one more element than needed
    free(empty);

    // Nine bytes become six characters: the e acute takes two bytes and the last character three.
    wchar_t* text = utf8ToWide("caf\xC3\xA9 \xE5\xA4\x9C");
    EXPECT_STREQ(L"caf\u00E9 \u591C", text);
    free(text);

    // Invalid bytes follow the platform's replacement rule; never a crash,
    // always terminated.
    wchar_t* invalid = utf8ToWide("a\xFF\xFE" "b");
    EXPECT_EQ(L'a', invalid[0]);
    EXPECT_EQ(L'b', invalid[wcslen(invalid) - 1]);
    free(invalid);
}

TEST(CaseFolding, PathsAndDigests) {
    // The wide comparison also folds letters outside ASCII, here the e acute.
    EXPECT_TRUE(equalsIgnoreCase(L"Data\\Pak\\\u00C9.pak", L"data\\pak\\\u00E9.PAK"));
    EXPECT_FALSE(equalsIgnoreCase(L"data\\a.pak", L"data\\a.pa"));
    EXPECT_EQ(foldCase(L"Velmora.EXE"), foldCase(L"velmora.exe"));
    EXPECT_TRUE(equalsIgnoreCaseAscii("0123ABCDEF", "0123abcdef"));
    EXPECT_FALSE(equalsIgnoreCaseAscii("0123abcdef", "0123abcdeg"));
}

TEST(Utf8PrefixLength, CutsBetweenCharactersOnly) {
    struct Case {
        const char* text;
        size_t maxBytes;
        size_t length;
    };
    // If the byte at the limit continues a character, the cut moves back to where that character
    // starts: with the euro sign after one letter and a limit of 3, it goes from 3 to 1. In the
    // last row it goes back three bytes, from 4 to 1, and stops there. A text shorter than the
    // limit gives its own length.
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"", 0, 0},
        {"ab\xC3\xA9", 3, 2},           // e acute: 2 bytes
        {"ab\xC3\xA9", 4, 4},
        {"a\xE2\x82\xAC", 2, 1},        // euro sign: 3 bytes
        {"a\xE2\x82\xAC", 3, 1},
        {"a\xE2\x82\xAC" "b", 4, 4},
        {"a\xF0\x9F\x98\x80", 4, 1},    // 4 bytes
        {"\xF0\x9F\x98\x80x", 4, 4},
        // Stray continuation bytes are not followed back past three.
        {"a\x80\x80\x80\x80\x80", 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.length, utf8PrefixLength(c.text, c.maxBytes)) << c.text << " " << c.maxBytes;
    }
}
