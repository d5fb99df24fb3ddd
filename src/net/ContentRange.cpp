#include "net/ContentRange.h"

#include <wchar.h>

// Reads a plain decimal number at p; false when there is none or it does
// not fit 64 bits. p is left after its last digit.
bool takeDecimal(const wchar_t*& p, uint64_t* value) {
    if (*p < L'0' || *p > L'9') {
        return false;
    }
    uint64_t number = 0;
    for (; *p >= L'0' && *p <= L'9'; p++) {
        uint64_t digit = (uint64_t)(*p - L'0');
        if (number > (UINT64_MAX - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

bool contentRangeIs(const wchar_t* value, uint64_t first, uint64_t last) {
    const wchar_t* p = value;
    uint64_t from = 0, to = 0, total = 0;
    if (wcsncmp(p, L"bytes ", 6) != 0) {
        return false;
    }
    p += 6;
    if (!takeDecimal(p, &from) || *p++ != L'-' || !takeDecimal(p, &to) || *p++ != L'/') {
        return false;
    }
    bool totalKnown = *p != L'*';
    if (totalKnown ? !takeDecimal(p, &total) || to >= total : *++p != 0) {
        return false;
    }
    if (*p != 0 || from != first) {
        return false;
    }
    // An open range runs to the resource's last byte.
    if (last == httpRangeToEnd) {
        return totalKnown ? to + 1 == total : to >= from;
    }
    return to == last;
}
