/*
 * Validates UTF-8 from the lead byte: utf8LeadForm gives the length and the second byte's range,
 * utf8SequenceLength applies them to the bytes, and isValidUtf8 steps through a text by the
 * lengths returned. utf8PrefixLength looks at continuation bits alone, so its result ends on a
 * whole sequence only if the text is valid.
 */
#include "protocol/Utf8Check.h"

bool utf8LeadForm(unsigned char lead, Utf8Lead* form) {
    form->low = 0x80;
    form->high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        form->length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        form->length = 3;
        if (lead == 0xE0) {
            form->low = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            form->high = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        form->length = 4;
        if (lead == 0xF0) {
            form->low = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            form->high = 0x8F;  // beyond U+10FFFF
        }
    } else {
        return false;
    }
    return true;
}

size_t utf8SequenceLength(const unsigned char* bytes, size_t at, size_t size) {
    unsigned char lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    Utf8Lead form;
    // The length is set only when utf8LeadForm succeeds, and it must fit before any following byte
    // is read.
    if (!utf8LeadForm(lead, &form) || at + form.length > size) {
        return 0;
    }
    if (bytes[at + 1] < form.low || bytes[at + 1] > form.high) {
        return 0;
    }
    for (size_t i = 2; i < form.length; i++) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) {
            return 0;
        }
    }
    return form.length;
}

size_t utf8PrefixLength(const char* text, size_t maxBytes) {
    size_t length = 0;
    // Stops one past the limit, so a long text is not read to its end.
    while (length <= maxBytes && text[length]) {
        length++;
    }
    if (length <= maxBytes) {
        return length;
    }
    // Step back over at most three continuation bytes to the start of the
    // sequence that the limit would cut.
    size_t cut = maxBytes;
    // text[cut] is the first byte left out. For "a" and the bytes E2 82 AC with a limit of 3, cut
    // goes from 3 to 1 and keeps "a".
    for (int i = 0; i < 3 && cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80; i++) {
        cut--;
    }
    return cut;
}

bool isValidUtf8(const std::string& text) {
    const unsigned char* bytes = (const unsigned char*)text.data();
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8SequenceLength(bytes, at, text.size());
        // Must return here, as a length of 0 would never move at on.
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}
