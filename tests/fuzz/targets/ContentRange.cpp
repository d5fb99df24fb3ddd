// Content-Range and Content-Length values: the first 16 bytes are the range
// asked for, the rest the header value as UTF-16 units (as WinHTTP gives
// it). A value names one range only, a number read is its digits, and
// what a server answers for the range is taken.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "net/ContentRange.h"

static uint64_t takeU64(FuzzInput& input) {
    uint64_t low = takeU32(input);
    return low | (uint64_t)takeU32(input) << 32;
}

static std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    uint64_t first = takeU64(input);
    uint64_t last = takeU64(input);
    std::wstring value = takeWideText(input);

    if (contentRangeIs(value.c_str(), first, last)) {
        FUZZ_CHECK(value.compare(0, 6, L"bytes ") == 0);
        FUZZ_CHECK(!contentRangeIs(value.c_str(), first + 1, last));
        if (last != httpRangeToEnd) {
            FUZZ_CHECK(last + 1 == httpRangeToEnd ||
                       !contentRangeIs(value.c_str(), first, last + 1));
        }
    }

    const wchar_t* p = value.c_str();
    uint64_t number = 0;
    if (takeDecimal(p, &number)) {
        std::wstring digits = value.substr(0, (size_t)(p - value.c_str()));
        size_t zeros = digits.find_first_not_of(L'0');
        std::wstring plain = zeros == std::wstring::npos ? L"0" : digits.substr(zeros);
        FUZZ_CHECK(plain == wide(std::to_string(number)));
        FUZZ_CHECK(*p < L'0' || *p > L'9');
    }

    // What a server sends for bytes first..last of a larger resource.
    uint64_t beyond = first & 0xff;
    if (first <= last && last < httpRangeToEnd - beyond) {
        uint64_t total = last + 1 + beyond;
        std::wstring sent = wide("bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                 "/" + std::to_string(total));
        FUZZ_CHECK(contentRangeIs(sent.c_str(), first, last));
        FUZZ_CHECK(contentRangeIs(sent.c_str(), first, httpRangeToEnd) == (last + 1 == total));
        std::wstring unknown = wide("bytes " + std::to_string(first) + "-" +
                                    std::to_string(last) + "/*");
        FUZZ_CHECK(contentRangeIs(unknown.c_str(), first, last));
    }
    return 0;
}
