// Strict UTF-8 checks shared by the launcher and the publisher: plain C++,
// no platform headers.
#pragma once

#include <stddef.h>

#include <string>

// Length of the valid UTF-8 sequence at bytes[at] (1 to 4), or 0 when the
// bytes there are not one: overlong forms, surrogates, code points beyond
// U+10FFFF and sequences cut by the end are all refused, as the platform's
// converter does with its error flag.
size_t utf8SequenceLength(const unsigned char* bytes, size_t at, size_t size);

bool isValidUtf8(const std::string& text);
