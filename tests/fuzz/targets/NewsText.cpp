// news.txt up to its first zero byte; an odd first byte doubles the rest
// until it runs past the size kept, so that the cut is reached. The news
// holds no zero unit and is well-formed UTF-16; valid text comes back
// through UTF-8 as its start, cut at a character boundary no more than
// three bytes before the limit.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "../Utf16Reference.h"
#include "app/NewsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string text((const char*)data + 1, size - 1);
    while ((data[0] & 1) && !text.empty() && text.size() <= maxNewsBytes) {
        text += text;
    }
    text.resize(strlen(text.c_str()));

    std::u16string news = unitsOf(newsText(text.c_str()));
    FUZZ_CHECK(news.find(u'\0') == std::u16string::npos);
    std::string back;
    FUZZ_CHECK(utf16ToUtf8(news, &back));
    std::u16string strict;
    if (!referenceUtf16(text, &strict)) {
        return 0;
    }
    FUZZ_CHECK(back.size() <= maxNewsBytes && text.compare(0, back.size(), back) == 0);
    FUZZ_CHECK(back.size() == text.size() || back.size() + 3 >= maxNewsBytes);
    return 0;
}
