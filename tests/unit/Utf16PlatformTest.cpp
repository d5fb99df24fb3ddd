// The portable UTF-8 converter against the platform's own: the same units
// for every input, valid or not, and the same refusals under the error flag.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "HexBytes.h"
#include "protocol/Utf16.h"

namespace {

// What the platform makes of the bytes without the error flag, and whether
// it refuses them with it. length -1 converts a zero-terminated text.
std::u16string platformUnits(const char* bytes, int length, bool* refused) {
    wchar_t out[64];
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes, length, out, 64);
    *refused = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0) == 0;
    std::u16string units;
    for (int i = 0; i < n; i++) {
        units += (char16_t)out[i];
    }
    return units;
}

// Compares both forms on these bytes (not empty: the platform refuses
// an empty input outright).
::testing::AssertionResult agrees(const std::string& bytes) {
    bool refused = false;
    std::u16string expected = platformUnits(bytes.data(), (int)bytes.size(), &refused);
    std::u16string strict;
    bool valid = utf8ToUtf16(bytes.data(), bytes.size(), &strict);
    if (valid == refused || (valid && strict != expected)) {
        return ::testing::AssertionFailure() << "strict form differs on " << hexBytes(bytes);
    }
    if (utf8ToUtf16Replacing(bytes.data(), bytes.size()) != expected) {
        return ::testing::AssertionFailure() << "replacing form differs on " << hexBytes(bytes);
    }
    // As a zero-terminated text, up to the first zero, as utf8ToWide asks.
    std::u16string text = platformUnits(bytes.c_str(), -1, &refused);
    std::wstring wide = utf8ToWideUnits(bytes.c_str());
    std::u16string expectedText = text.substr(0, text.find(u'\0'));
    if (wide.size() != expectedText.size()) {
        return ::testing::AssertionFailure() << "text form differs on " << hexBytes(bytes);
    }
    for (size_t i = 0; i < wide.size(); i++) {
        if ((char16_t)wide[i] != expectedText[i]) {
            return ::testing::AssertionFailure() << "text form differs on " << hexBytes(bytes);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Utf16Platform, AgreesOnValidAndInvalidTexts) {
    const std::string cases[] = {
        "plain",
        std::string("a\0b", 3),
        "caf\xC3\xA9 \xE5\xA4\x9C \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xEF\xBF\xBF",
        "\xED\x9F\xBF\xEE\x80\x80",
        "a\xFF\xFE" "b",
        "\xC0\x80 \xC1\xBF \xE0\x80\x80 \xE0\x9F\xBF \xF0\x8F\xBF\xBF",
        "\xED\xA0\x80\xED\xBF\xBF x",
        "\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF8\x88\x80\x80\x80",
        "\xC3\xC3\xA9 \xE5\xA4x \xF0\x9F\x98x \xE1\x80\xC0",
        "\xC3",
        "a\xE5\xA4",
        "ab\xF0\x9Fx",
        "\x80\xBF\xC2",
    };
    for (const std::string& bytes : cases) {
        EXPECT_TRUE(agrees(bytes));
    }
}

TEST(Utf16Platform, AgreesOnEveryShortSequenceOfBoundaryBytes) {
    // The bytes where the rules change: ASCII, the ends of the
    // continuation ranges each lead allows, and every kind of lead.
    const unsigned char alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                      0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                      0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    const size_t letters = sizeof alphabet;
    int failures = 0;
    for (size_t length = 1; length <= 4 && failures < 10; length++) {
        size_t count = 1;
        for (size_t i = 0; i < length; i++) {
            count *= letters;
        }
        for (size_t n = 0; n < count && failures < 10; n++) {
            std::string bytes(length, '\0');
            for (size_t i = 0, rest = n; i < length; i++, rest /= letters) {
                bytes[i] = (char)alphabet[rest % letters];
            }
            ::testing::AssertionResult result = agrees(bytes);
            EXPECT_TRUE(result);
            failures += result ? 0 : 1;
        }
    }
}

TEST(Utf16Platform, AgreesOnEveryLeadWithEverySecondByte) {
    int failures = 0;
    for (int lead = 0x80; lead < 0x100 && failures < 10; lead++) {
        for (int second = 0; second < 0x100 && failures < 10; second++) {
            std::string bytes = {(char)lead, (char)second};
            for (const std::string& tail : {std::string(), std::string("\x80"),
                                            std::string("\x80\x80"), std::string("x")}) {
                ::testing::AssertionResult result = agrees(bytes + tail);
                EXPECT_TRUE(result);
                failures += result ? 0 : 1;
            }
        }
    }
}
