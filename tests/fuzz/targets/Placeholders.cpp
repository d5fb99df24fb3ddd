// The placeholders of a translated text against its English format. The
// bytes are UTF-16 units, as the launcher holds its texts: the English
// text, a zero unit, then the replacement.
#include <stdint.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "protocol/Placeholders.h"

static void checkPlaceholders(const std::wstring& format) {
    std::vector<std::wstring> found;
    if (!formatPlaceholders(format.c_str(), &found)) {
        FUZZ_CHECK(!placeholdersMatch(format.c_str(), format.c_str()));
        return;
    }
    FUZZ_CHECK(placeholdersMatch(format.c_str(), format.c_str()));
    // Each one stands in the format, in order, from a "%" to a kind that
    // reads an argument.
    size_t from = 0;
    for (const std::wstring& placeholder : found) {
        FUZZ_CHECK(placeholder.size() >= 2 && placeholder[0] == L'%');
        FUZZ_CHECK(wcschr(L"diouxXcCsSeEfFgGaAp", placeholder.back()) != nullptr);
        size_t at = format.find(placeholder, from);
        FUZZ_CHECK(at != std::wstring::npos);
        from = at + placeholder.size();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring texts;
    for (size_t i = 0; i + 1 < size; i += 2) {
        texts += (wchar_t)(data[i] | data[i + 1] << 8);
    }
    std::wstring english = texts.substr(0, texts.find(L'\0'));
    std::wstring replacement;
    if (english.size() < texts.size()) {
        replacement = texts.substr(english.size() + 1);
        replacement = replacement.substr(0, replacement.find(L'\0'));
    }
    checkPlaceholders(english);
    checkPlaceholders(replacement);
    FUZZ_CHECK(placeholdersMatch(english.c_str(), replacement.c_str()) ==
               placeholdersMatch(replacement.c_str(), english.c_str()));
    return 0;
}
