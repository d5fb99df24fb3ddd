// The version floor file's text: the version in decimal and LF. No
// platform calls, so that it can be fuzzed natively.
#pragma once

#include <stddef.h>

// A version that fits 32 bits into 16 characters of room ("-2147483648",
// LF and the terminator take 13). Returns the text's length.
int formatVersionFloor(long version, char* text);

// Exactly what formatVersionFloor writes for a version that fits 32 bits
// (a long's size on Windows, so every platform reads the same floors).
bool parseVersionFloor(const char* text, size_t size, long* version);
