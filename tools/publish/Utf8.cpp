/*
 * Checks, measures and prints UTF-8 text. sequenceLength does the decoding work for isValidUtf8
 * and printable, which step through the text by the length it returns and differ in what they do
 * on 0: one gives up, the other escapes the byte.
 */
#include "Utf8.h"

#include <stdio.h>

// Length of the valid sequence starting at `at`, or 0.
static size_t sequenceLength(const unsigned char* bytes, size_t at, size_t size) {
    // The caller must pass `at` below `size`, as this byte is read unchecked.
    unsigned char lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
    // Only the second byte can have a narrower range than 80 to BF. E0 9F 80 fails because 9F is
    // below A0, while E0 A0 80 passes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            high = 0x8F;  // beyond U+10FFFF
        }
    } else {
        return 0;
    }
    // Catches a sequence cut off by the end of the text, and must come before the reads below.
    if (at + length > size) {
        return 0;
    }
    if (bytes[at + 1] < low || bytes[at + 1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; i++) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool isValidUtf8(const std::string& text) {
    const unsigned char* bytes = (const unsigned char*)text.data();
    for (size_t at = 0; at < text.size();) {
        size_t length = sequenceLength(bytes, at, text.size());
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (unsigned char c : text) {
        // Skips continuation bytes, so each character counts once, at its lead byte. Leads from F0
        // up need a surrogate pair, hence 2.
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

std::string printable(const std::string& text) {
    const unsigned char* bytes = (const unsigned char*)text.data();
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        size_t length = sequenceLength(bytes, at, text.size());
        if (length == 0 || bytes[at] < 0x20 || bytes[at] == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02X", bytes[at]);
            shown += escape;
            // Moves on by one byte only, so valid text right after a bad byte is still shown. A
            // line feed comes out as \x0A.
            at++;
            continue;
        }
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}
