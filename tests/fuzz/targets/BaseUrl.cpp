// launcher.ini's Url= and the mirrors' base URLs, the bytes as UTF-16
// units up to the first zero: what is taken starts with the value and
// ends in one "/", fits, is taken again unchanged, and a mirror is what
// the Url= rule would make of the same value.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "protocol/WireLimits.h"
#include "update/BaseUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    std::wstring value = takeWideText(input);

    wchar_t base[maxBaseUrlChars + 1];
    bool normalized = normalizeBaseUrl(value.c_str(), base);
    bool needsSlash = !value.empty() && value.back() != L'/';
    FUZZ_CHECK(normalized == (value.size() + (needsSlash ? 1 : 0) <= maxBaseUrlChars));
    std::wstring taken;
    if (normalized) {
        taken = base;
        FUZZ_CHECK(taken.compare(0, value.size(), value) == 0);
        FUZZ_CHECK(taken.size() == value.size() + (needsSlash ? 1 : 0));
        wchar_t again[maxBaseUrlChars + 1];
        FUZZ_CHECK(normalizeBaseUrl(base, again) && taken == again);
    }

    std::wstring url;
    if (!mirrorBaseUrl(value.c_str(), &url)) {
        return 0;
    }
    FUZZ_CHECK(normalized && url == taken);
    FUZZ_CHECK(url.back() == L'/' && url.find_first_of(L" \t\r\n") == std::wstring::npos);
    std::wstring again;
    FUZZ_CHECK(mirrorBaseUrl(url.c_str(), &again) && again == url);
    return 0;
}
