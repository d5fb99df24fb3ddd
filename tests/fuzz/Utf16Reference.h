// A second UTF-8 decoder and a UTF-16 encoder for the targets, written from
// the code point rules rather than from the converter's byte ranges, so that
// a fault in one is not repeated in the other.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Strict UTF-8 to UTF-16; false on anything that is not a shortest-form
// scalar value whole.
inline bool referenceUtf16(const std::string& bytes, std::u16string* out) {
    out->clear();
    for (size_t at = 0; at < bytes.size();) {
        uint32_t lead = (unsigned char)bytes[at];
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                                      : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || bytes.size() - at < length) {
            return false;
        }
        uint32_t codePoint = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (size_t i = 1; i < length; i++) {
            uint32_t next = (unsigned char)bytes[at + i];
            if ((next >> 6) != 2) {
                return false;
            }
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        static const uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < shortest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        if (codePoint >= 0x10000) {
            out->push_back((char16_t)(0xD800 | ((codePoint - 0x10000) >> 10)));
            out->push_back((char16_t)(0xDC00 | (codePoint & 0x3FF)));
        } else {
            out->push_back((char16_t)codePoint);
        }
        at += length;
    }
    return true;
}

// UTF-16 to UTF-8; false on a lone surrogate.
inline bool utf16ToUtf8(const std::u16string& units, std::string* out) {
    out->clear();
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 == units.size() || units[i + 1] < 0xDC00 ||
                units[i + 1] > 0xDFFF) {
                return false;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (c < 0x80) {
            *out += (char)c;
        } else if (c < 0x800) {
            *out += (char)(0xC0 | c >> 6);
            *out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += (char)(0xE0 | c >> 12);
            *out += (char)(0x80 | (c >> 6 & 0x3F));
            *out += (char)(0x80 | (c & 0x3F));
        } else {
            *out += (char)(0xF0 | c >> 18);
            *out += (char)(0x80 | (c >> 12 & 0x3F));
            *out += (char)(0x80 | (c >> 6 & 0x3F));
            *out += (char)(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// The wide units back as UTF-16 (each wchar_t holds one unit).
inline std::u16string unitsOf(const std::wstring& wide) {
    std::u16string units;
    for (wchar_t c : wide) {
        units += (char16_t)c;
    }
    return units;
}
