#include "Utf8.h"

#include <stdio.h>

size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (unsigned char c : text) {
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
        size_t length = utf8SequenceLength(bytes, at, text.size());
        if (length == 0 || bytes[at] < 0x20 || bytes[at] == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02X", bytes[at]);
            shown += escape;
            at++;
            continue;
        }
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}
