#include "protocol/Utf8Check.h"

size_t utf8SequenceLength(const unsigned char* bytes, size_t at, size_t size) {
    unsigned char lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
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
        size_t length = utf8SequenceLength(bytes, at, text.size());
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}
