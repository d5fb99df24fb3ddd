// launcher/strings.txt: which replacements may stand in for the English
// formats, how the file's lines are read, and the texts in use afterwards.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/LauncherStrings.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"
#include "protocol/Placeholders.h"

namespace {

// Repeats a piece of several bytes, such as one UTF-8 character, which std::string's count
// constructor cannot do.
std::string repeated(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; i++) {
        text += piece;
    }
    return text;
}

}  // namespace

// The texts are printf-style formats, so a replacement that asks for other values would read
// arguments the caller never passed. Placeholders must agree in spelling, number and order, while
// the words around them are free. Spelling counts even where the size is the same: %lld is refused
// for %I64d. "%%" takes no value and may be added or left out.
TEST(Placeholders, AReplacementMustAskForExactlyTheEnglishValues) {
    struct Case {
        const wchar_t* english;
        const wchar_t* replacement;
        bool accepted;
    } cases[] = {
        {L"Checking game files %d / %d", L"\u0110ang ki\u1EC3m tra %d / %d", true},
        {L"Checking game files %d / %d", L"%d / %d", true},
        {L"Checking game files %d / %d", L"Checking %d", false},            // missing
        {L"Checking game files %d / %d", L"%d / %d / %d", false},           // extra
        {L"Downloading %d / %d: %ls", L"%ls: %d / %d", false},              // swapped kinds
        {L"Downloading %d / %d: %ls", L"%d / %d: %s", false},               // %s for %ls
        {L"Downloading %d / %d: %ls", L"%d / %d: %ls%n", false},            // writes
        {L"Cannot write %ls", L"%n%ls", false},
        {L"Cannot write %ls", L"Kh\u00F4ng ghi \u0111\u01B0\u1EE3c %ls 100%", false},  // lone %
        {L"Cannot write %ls", L"%ls 100%%", true},                         // literal kept
        {L"%d%%  [%ls of %ls]", L"%d%%  [%ls / %ls]", true},
        {L"%d%%  [%ls of %ls]", L"%d  [%ls / %ls]", true},                  // %% is no value
        {L"%d%%  [%ls of %ls]", L"%d%  [%ls / %ls]", false},                // "%  [" is no kind
        {L"Version %d", L"Phi\u00EAn b\u1EA3n %5d", false},                 // width
        {L"Version %d", L"Phi\u00EAn b\u1EA3n %.3d", false},                // precision
        {L"Version %d", L"Phi\u00EAn b\u1EA3n %-d", false},                 // flag
        {L"Version %d", L"Phi\u00EAn b\u1EA3n %*d", false},                 // width argument
        {L"Version %d", L"%1$d", false},                                    // positional
        {L"Version %d", L"%u", false},
        {L"Version %d", L"%i", false},
        {L"Version %d", L"%I64d", false},
        {L"Sent %I64d", L"%I64d sent", true},
        {L"Sent %I64d", L"%lld sent", false},
        {L"%5.2f MB", L"%5.2f MB", true},
        {L"%5.2f MB", L"%.2f MB", false},
        {L"(error %lu)", L"(l\u1ED7i %lu)", true},
        {L"(error %lu)", L"(l\u1ED7i %u)", false},
        {L"Retry", L"Th\u1EED l\u1EA1i", true},
        {L"Retry", L"Th\u1EED l\u1EA1i %ls", false},
        {L"Retry", L"%", false},
        {L"Retry", L"%%", true},
    };
    // Both texts are narrowed so that a failure prints them readably.
    for (const Case& c : cases) {
        EXPECT_EQ(c.accepted, placeholdersMatch(c.english, c.replacement))
            << narrow(c.english) << " <- " << narrow(c.replacement);
    }
}

TEST(Placeholders, EveryEnglishTextIsAFormatTheCodeCanPass) {
    std::set<std::string> keys;
    // Checks the table itself: each English text must parse as a format and match itself, as it is
    // what replacements are compared with. The length is strictly below MaxTextChars to leave room
    // for the terminator. Keys must be unique because a line in the file finds its text by key;
    // insert reports a repeat through `second`.
    for (int i = 0; i < TextCount; i++) {
        std::vector<std::wstring> placeholders;
        EXPECT_TRUE(formatPlaceholders(textTable[i].english, &placeholders)) << textTable[i].key;
        EXPECT_TRUE(placeholdersMatch(textTable[i].english, textTable[i].english));
        EXPECT_LT(wcslen(textTable[i].english), MaxTextChars) << textTable[i].key;
        EXPECT_TRUE(keys.insert(textTable[i].key).second) << "twice: " << textTable[i].key;
    }
}

// Each case parses a whole file and looks at one text. A bad line is passed over without undoing
// an earlier good one: in "last accepted wins" the later "%d" and the empty value are both
// refused, so the first line's text stays.
TEST(LauncherStrings, LinesFollowTheConfigRulesAndBadOnesKeepTheEnglish) {
    const std::string retry = "button.retry=Th\xE1\xBB\xAD l\xE1\xBA\xA1i";
    const std::wstring retryVi = L"Th\u1EED l\u1EA1i";
    // The length limits work apart from each other. 255 Vietnamese characters take 765 bytes, 778
    // with "button.retry=", and pass; 256 take 781 bytes, well within the line limit, but are one
    // character too many. 1100 letters make a line of 1113 bytes, over 1024.
    struct Case {
        const char* name;
        std::string text;
        TextId id;
        std::wstring expected;  // empty: the English text
    } cases[] = {
        {"plain", retry, TextRetry, retryVi},
        {"CR LF and CR line ends", "x=y\r\n" + retry + "\rbutton.start=Go", TextRetry,
         retryVi},
        {"unknown key", "button.retryy=X\nRetry=X\nbutton.retry =X", TextRetry, L""},
        {"no equals sign", "button.retry", TextRetry, L""},
        {"empty value", "button.retry=", TextRetry, L""},
        {"last accepted wins", retry + "\nbutton.retry=%d\nbutton.retry=", TextRetry, retryVi},
        {"invalid UTF-8", "button.retry=Th\xE1\xBB l\xE1\xBA\xA1i", TextRetry, L""},
        {"overlong UTF-8", "button.retry=\xC0\xAF", TextRetry, L""},
        {"a tab inside", "button.retry=A\tB", TextRetry, L""},
        {"placeholders differ", "status.checking=%d", TextChecking, L""},
        {"placeholders match", "status.checking=\xC4\x90\x61ng ki\xE1\xBB\x83m tra %d / %d",
         TextChecking, L"\u0110ang ki\u1EC3m tra %d / %d"},
        {"a byte-order mark joins the first key", "\xEF\xBB\xBF" + retry, TextRetry, L""},
        {"255 characters", "button.retry=" + std::string(255, 'a'), TextRetry,
         std::wstring(255, L'a')},
        {"256 characters", "button.retry=" + std::string(256, 'a'), TextRetry, L""},
        {"a line over 1024 bytes", "button.retry=" + std::string(1100, 'a'), TextRetry, L""},
        {"255 Vietnamese characters in 765 bytes", "button.retry=" + repeated("\xE1\xBB\xAD", 255),
         TextRetry, std::wstring(255, L'\u1EED')},
        {"256 Vietnamese characters", "button.retry=" + repeated("\xE1\xBB\xAD", 256), TextRetry,
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSet set;
        parseLauncherStrings(c.text.c_str(), &set);
        // An empty `expected` can stand for the English because an empty value is never accepted
        // as a text.
        std::wstring want = c.expected.empty() ? textTable[c.id].english : c.expected;
        EXPECT_EQ(want, std::wstring(set.text[c.id]));
        // No other text moved, except a start button a case names itself.
        for (int i = 0; i < TextCount; i++) {
            // The line-end case also sets button.start to show that the line after a bare CR is
            // read, so that text is left out here.
            if (i != c.id && i != TextStartGame) {
                EXPECT_STREQ(textTable[i].english, set.text[i]) << textTable[i].key;
            }
        }
    }
}

TEST(LauncherStrings, OnlyTheFirst64KiBAreReadAndACutLineIsDropped) {
    // The '#' line leaves 40 bytes before the limit. Its line end and "button.start=Go" with its
    // own take 17, which leaves 23: "button.retry=" and ten of the hundred r's. If the cut line
    // were kept, Retry would read "rrrrrrrrrr". The '#' line is itself far too long, yet the lines
    // after it still count.
    std::string text = std::string(maxStringsBytes - 40, '#') + "\nbutton.start=Go\nbutton.retry=" +
                       std::string(100, 'r') + "\n";
    TextSet set;
    parseLauncherStrings(text.c_str(), &set);
    EXPECT_STREQ(L"Go", set.text[TextStartGame]);
    // button.retry's line runs past the first 64 KiB.
    EXPECT_STREQ(L"Retry", set.text[TextRetry]);
}

TEST(LauncherStrings, AppliedTextsAreTheOnesInUseAndAnotherFileStartsFromEnglish) {
    resetForTest();
    EXPECT_STREQ(L"Starting...", launcher.statusText);
    // "\x63" is a plain c. Written as a letter right after "\xA3" it would be taken as one more
    // hex digit of the escape; "\x61" for a is there for the same reason.
    applyStringsText("status.connecting=\xC4\x90\x61ng k\xE1\xBA\xBFt n\xE1\xBB\x91i...\n"
                     "status.checking=Ki\xE1\xBB\x83m tra %d / %d\n"
                     "error.cannot_write=Kh\xC3\xB4ng ghi \xC4\x91\xC6\xB0\xE1\xBB\xA3\x63 %ls\n");
    // One file applied since the reset, so the count stands at one.
    EXPECT_EQ(1u, launcher.textsGeneration);
    setStatusText(0, TextChecking, 3, 7);
    EXPECT_STREQ(L"Ki\u1EC3m tra 3 / 7", launcher.statusText);
    wchar_t error[600];
    formatText(error, 600, TextCannotWrite, L"a.pak");
    EXPECT_STREQ(L"Kh\u00F4ng ghi \u0111\u01B0\u1EE3c a.pak", error);

    // This file does not name status.checking, so that text must return to English and not keep
    // the first file's wording.
    applyStringsText("status.connecting=Connecting now\n");
    setStatusText(0, TextChecking, 3, 7);
    EXPECT_STREQ(L"Checking game files 3 / 7", launcher.statusText);
    // The first argument is the error flag, which the last check reads back from the record.
    setStatusText(1, TextConnecting);
    EXPECT_STREQ(L"Connecting now", launcher.statusText);
    EXPECT_EQ(1, launcher.statusIsError);
}

// Captions take no values but still go through formatting, so "100%%" comes out as "100%" and a
// percent sign has to be doubled in the file.
TEST(LauncherStrings, CaptionsAreFormatsToo) {
    TextSet set;
    parseLauncherStrings("button.repair=S\xE1\xBB\xAD\x61 100%%\nbutton.retry=100%\n", &set);
    wchar_t text[MaxTextChars];
    plainText(set, TextRepair, text);
    EXPECT_STREQ(L"S\u1EEDa 100%", text);
    plainText(set, TextRetry, text);
    EXPECT_STREQ(L"Retry", text);  // a lone "%" refused the line
}
