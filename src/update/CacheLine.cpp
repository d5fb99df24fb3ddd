/*
 * Reads and writes lines of the state cache by position: 32 characters of MD5, then two numbers
 * and the path, parted by single spaces.
 */
#include "update/CacheLine.h"

#include <stdlib.h>
#include <string.h>

#include "protocol/Utf16.h"

bool parseCacheLineText(const char* line, CacheLine* parsed) {
    // Also makes reading line[32] and starting at line + 33 valid.
    if (strlen(line) <= 35 || line[32] != ' ') {
        return false;
    }
    char* end = nullptr;
    uint64_t size = strtoull(line + 33, &end, 10);
    if (*end != ' ') {
        return false;
    }
    uint64_t lastWriteTime = strtoull(end + 1, &end, 10);
    if (*end != ' ') {
        return false;
    }
    const char* pathStart = end + 1;
    // Filled in only after every check, so a rejected line leaves parsed as it was.
    parsed->md5.assign(line, 32);
    parsed->size = size;
    parsed->lastWriteTime = lastWriteTime;
    // The path runs to the line's end, so it may contain spaces.
    parsed->path.assign(pathStart, strcspn(pathStart, "\r\n"));
    return true;
}

std::wstring cacheLinePath(const CacheLine& line) {
    return utf8ToWideUnits(line.path.c_str());
}

std::string formatCacheLine(const char* md5, uint64_t size, uint64_t lastWriteTime,
                            const char* path) {
    return std::string(md5) + " " + std::to_string(size) + " " + std::to_string(lastWriteTime) +
           " " + path + "\n";
}
