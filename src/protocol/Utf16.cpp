#include "protocol/Utf16.h"

#include <stdint.h>
#include <string.h>

#include "protocol/Utf8Check.h"

namespace {

const uint32_t notDecoded = 0xFFFFFFFFu;

// Decodes the sequence at bytes[*at] and moves *at past the bytes it
// takes: a valid sequence whole; for an invalid one its lead byte and the
// continuation bytes read before it went wrong (a second byte out of the
// lead's range is taken, a byte that continues nothing is not), or the
// rest of the bytes when the sequence is cut by their end.
uint32_t decodeAt(const unsigned char* bytes, size_t size, size_t* at) {
    unsigned char lead = bytes[(*at)++];
    if (lead < 0x80) {
        return lead;
    }
    Utf8Lead form;
    if (!utf8LeadForm(lead, &form)) {
        return notDecoded;
    }
    size_t trail = form.length - 1;
    if (size - *at < trail) {
        *at = size;
        return notDecoded;
    }
    uint32_t value = lead & (0x3Fu >> trail);
    for (size_t i = 0; i < trail; i++) {
        unsigned char next = bytes[*at];
        if (next < 0x80 || next > 0xBF) {
            return notDecoded;
        }
        (*at)++;
        value = value << 6 | (next & 0x3Fu);
        if (i == 0 && (next < form.low || next > form.high)) {
            return notDecoded;
        }
    }
    return value;
}

void append(uint32_t codePoint, std::u16string* out) {
    if (codePoint < 0x10000) {
        out->push_back((char16_t)codePoint);
        return;
    }
    codePoint -= 0x10000;
    out->push_back((char16_t)(0xD800 + (codePoint >> 10)));
    out->push_back((char16_t)(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

bool utf8ToUtf16(const char* bytes, size_t size, std::u16string* out) {
    out->clear();
    const unsigned char* data = (const unsigned char*)bytes;
    for (size_t at = 0; at < size;) {
        uint32_t codePoint = decodeAt(data, size, &at);
        if (codePoint == notDecoded) {
            out->clear();
            return false;
        }
        append(codePoint, out);
    }
    return true;
}

std::u16string utf8ToUtf16Replacing(const char* bytes, size_t size) {
    std::u16string out;
    const unsigned char* data = (const unsigned char*)bytes;
    for (size_t at = 0; at < size;) {
        uint32_t codePoint = decodeAt(data, size, &at);
        append(codePoint == notDecoded ? 0xFFFD : codePoint, &out);
    }
    return out;
}

std::wstring utf8ToWideUnits(const char* text) {
    // The terminator is converted too: a sequence cut just before it takes
    // it into its replacement, as the platform does when given length -1.
    std::u16string units = utf8ToUtf16Replacing(text, strlen(text) + 1);
    return wideUnits(units.substr(0, units.find(u'\0')));
}

std::wstring wideUnits(const std::u16string& text) {
    std::wstring wide(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); i++) {
        wide[i] = (wchar_t)text[i];
    }
    return wide;
}
