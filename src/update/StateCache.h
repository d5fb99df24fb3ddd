// Size and last-write time of files last known to match the manifest, so
// that a current folder is not hashed on every start.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "update/Manifest.h"

struct CacheEntry {
    std::wstring path;
    uint64_t size;
    uint64_t lastWriteTime;
    char md5[33];
};

// Whether the cache lives under LOCALAPPDATA rather than in gameDir.
bool stateCacheUsesLocalAppData();

// The cache file's path (260 characters); creates the cache folder. False
// (and an empty path) when the folder is too long for the file and its
// temporary name to fit: then no cache is read or written.
bool stateCachePath(wchar_t* path);

// Empties the table and fills it from the cache file.
void loadStateCache();

// Empties the table; the file stays until the next save rewrites it.
void forgetStateCache();

// Parses one cache line (terminated, LF included if present) into entry.
bool parseCacheLine(const char* line, CacheEntry* entry);

bool stateCacheIsEmpty();

// The digest of the first record, in file order, with this size, time and
// path (compared without regard to case); null when there is none.
const char* lookupStateCache(uint64_t size, uint64_t lastWriteTime, const wchar_t* path);

// Rewrites the cache file from the entries that are current and on disk in
// gameDir.
void saveStateCache(const wchar_t* gameDir, const std::vector<ManifestEntry>& entries);
