// A byte search for the long texts the launcher reads before every update
// (a manifest of 100,000 files is some 15 MiB): the C library's memchr under
// Wine looks at one byte at a time.
#pragma once

#include <stddef.h>

// The first `wanted` in [at, end), or end when there is none.
const char* findByte(const char* at, const char* end, char wanted);
