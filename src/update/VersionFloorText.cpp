/*
 * Converts a version number to one line of text and back; the reader refuses any spelling the
 * writer would not produce.
 */
#include "update/VersionFloorText.h"

#include <stdint.h>
#include <stdio.h>

int formatVersionFloor(long version, char* text) {
    return snprintf(text, 16, "%ld\n", version);
}

// Exactly what formatVersionFloor writes: an optional "-", digits without a
// leading zero (or the one digit 0), LF.
bool parseVersionFloor(const char* text, size_t size, long* version) {
    if (size < 2 || text[size - 1] != '\n') {
        return false;
    }
    size_t at = text[0] == '-' ? 1 : 0;
    size_t digits = size - 1 - at;
    // "0" and LF pass, while "-0", "007" and a lone "-" are refused.
    if (digits == 0 || digits > 10 || (text[at] == '0' && (digits > 1 || at == 1))) {
        return false;
    }
    long long value = 0;
    for (size_t i = at; i < size - 1; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    value = at ? -value : value;
    // Ten digits reach at most 9999999999, too big for 32 bits but not for long long, so testing
    // the range after the loop is enough.
    if (value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *version = (long)value;
    return true;
}
