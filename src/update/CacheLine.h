// One line of the state cache file: "<md5> <size> <time> <path>" and LF,
// the path in UTF-8 with "\" separators. No platform calls, so that it can
// be fuzzed natively.
#pragma once

#include <stdint.h>

#include <string>

struct CacheLine {
    std::string md5;  // the line's first 32 characters
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;
    std::string path;  // UTF-8, up to the line's first CR or LF
};

// A zero-terminated line (LF included if present). The numbers are read as
// strtoull reads them; false when the line is too short or its spaces are
// not where they belong.
bool parseCacheLineText(const char* line, CacheLine* parsed);

// The line's path as the cache keeps it: UTF-16 units up to its first zero
// byte, invalid stretches replaced.
std::wstring cacheLinePath(const CacheLine& line);

std::string formatCacheLine(const char* md5, uint64_t size, uint64_t lastWriteTime,
                            const char* path);
