// UTF-8 to UTF-16 as the launcher converts server texts and cache paths:
// strict where the platform's error flag refuses, and otherwise each
// invalid stretch as one U+FFFD, as the platform converter gives it.
#include <gtest/gtest.h>

#include <string>

#include "HexBytes.h"
#include "protocol/Utf16.h"

namespace {

const char16_t R = 0xFFFD;

struct Case {
    std::string bytes;
    bool valid;
    std::u16string replaced;  // also the strict result when valid
};

}  // namespace

TEST(Utf16, ConvertsValidTextAndRefusesOrReplacesInvalidStretches) {
    const Case cases[] = {
        {"", true, u""},
        {"plain", true, u"plain"},
        {std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
        {"caf\xC3\xA9 \xE5\xA4\x9C", true, u"caf\u00E9 \u591C"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
        {"\xEF\xBF\xBF\xEF\xBB\xBF", true, u"\uFFFF\uFEFF"},
        {"\xED\x9F\xBF\xEE\x80\x80", true, u"\uD7FF\uE000"},
        // A byte that starts nothing is one stretch of its own.
        {"a\xFF\xFE" "b", false, {u'a', R, R, u'b'}},
        {"\x80\x80\x80", false, {R, R, R}},
        {"\xC0\x80", false, {R, R}},
        {"\xC1\xBF", false, {R, R}},
        {"\xF5\x80\x80\x80", false, {R, R, R, R}},
        // A second byte out of the lead's range is taken into the stretch.
        {"\xE0\x80\x80", false, {R, R}},
        {"\xE0\x9F\xBF", false, {R, R}},
        {"\xED\xA0\x80", false, {R, R}},
        {"\xED\xBF\xBF" "x", false, {R, R, u'x'}},
        {"\xF0\x8F\xBF\xBF", false, {R, R, R}},
        {"\xF4\x90\x80\x80", false, {R, R, R}},
        // A byte that continues nothing ends the stretch and is read again.
        {"\xC3\xC3\xA9", false, {R, u'\u00E9'}},
        {"\xE5\xA4x", false, {R, u'x'}},
        {"\xF0\x9F\x98x", false, {R, u'x'}},
        {"\xE1\x80\xC0", false, {R, R}},
        // A sequence cut by the end takes the rest of the bytes.
        {"\xC3", false, {R}},
        {"\xE5\xA4", false, {R}},
        {"ab\xF0\x9Fx", false, {u'a', u'b', R}},
    };
    for (const Case& c : cases) {
        std::u16string strict = u"stale";
        EXPECT_EQ(c.valid, utf8ToUtf16(c.bytes.data(), c.bytes.size(), &strict)) << hexBytes(c.bytes);
        EXPECT_EQ(c.valid ? c.replaced : u"", strict) << hexBytes(c.bytes);
        EXPECT_EQ(c.replaced, utf8ToUtf16Replacing(c.bytes.data(), c.bytes.size()))
            << hexBytes(c.bytes);
    }
}

TEST(Utf16, ZeroTerminatedTextConvertsWithItsTerminator) {
    struct TextCase {
        const char* text;
        std::wstring wide;
    };
    const TextCase cases[] = {
        {"", L""},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xF0\x9F\x98\x80", {(wchar_t)0xD83D, (wchar_t)0xDE00}},
        {"a\xFF" "b", {L'a', (wchar_t)0xFFFD, L'b'}},
        // The terminator is the byte after a lead that wants two: the cut
        // sequence is not at the end, so the next byte is read again.
        {"\xE5x", {(wchar_t)0xFFFD, L'x'}},
        // A sequence the terminator cuts takes it into the replacement.
        {"ab\xF0\x9F", {L'a', L'b', (wchar_t)0xFFFD}},
        {"ab\xE5", {L'a', L'b', (wchar_t)0xFFFD}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.wide, utf8ToWideUnits(c.text)) << hexBytes(c.text);
    }
}

TEST(Utf16, WideUnitsAreTheUtf16UnitsOneByOne) {
    EXPECT_EQ(std::wstring({L'a', (wchar_t)0xD83D, (wchar_t)0xDE00, L'\0', L'b'}),
              wideUnits(std::u16string({u'a', 0xD83D, 0xDE00, u'\0', u'b'})));
}
