// Strict UTF-8 checks shared by the launcher and the publisher: plain C++,
// no platform headers.
#pragma once

#include <stddef.h>

#include <string>

// What a lead byte starts: the sequence's length (2 to 4) and the range
// its second byte must lie in, narrower than 0x80-0xBF where the shortest
// form, the surrogates or U+10FFFF bound it.
struct Utf8Lead {
    size_t length;
    unsigned char low;
    unsigned char high;
};

// False for a byte that starts no multi-byte sequence: ASCII, continuation
// bytes, 0xC0, 0xC1 and 0xF5 to 0xFF.
bool utf8LeadForm(unsigned char lead, Utf8Lead* form);

// Length of the valid UTF-8 sequence at bytes[at] (1 to 4), or 0 when the
// bytes there are not one: overlong forms, surrogates, code points beyond
// U+10FFFF and sequences cut by the end are all refused, as the platform's
// converter does with its error flag.
size_t utf8SequenceLength(const unsigned char* bytes, size_t at, size_t size);

// Length of the longest start of text, at most maxBytes long, that does not
// end inside a UTF-8 sequence.
size_t utf8PrefixLength(const char* text, size_t maxBytes);

bool isValidUtf8(const std::string& text);
