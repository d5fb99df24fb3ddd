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

// The state file of gameDir with this extension ("dat" for the cache,
// "ver" for the version floor; 260 characters): under LOCALAPPDATA
// "OrlenQuillon\Velmora-<16 hexadecimal digits>.<extension>" named after
// the folder, else "Velmora.<extension>" in gameDir. Creates the folder
// under LOCALAPPDATA. False (and an empty path) when the folder is too long
// for the file and its temporary name to fit: then none is read or written.
bool stateFilePath(const wchar_t* gameDir, const wchar_t* extension, wchar_t* path);
bool stateCachePath(const wchar_t* gameDir, wchar_t* path);

// "OrlenQuillon\Velmora.<extension>" under LOCALAPPDATA, which every game
// folder of the user once shared; false without LOCALAPPDATA.
bool legacyStateFilePath(const wchar_t* extension, wchar_t* path);

// Whether the shared cache of the older layout was written for gameDir: it
// lists at least one file and every file it lists is in gameDir with the
// size and time it records. Only the folder whose run wrote it last can
// show all of them (or an exact copy of it, which is in the same state).
bool legacyStateBelongsTo(const wchar_t* gameDir);

// Empties the table and fills it from gameDir's cache file; while gameDir
// has none yet, from the shared one of the older layout if that belongs to
// gameDir, so that a launcher update does not hash every file again.
void loadStateCache(const wchar_t* gameDir);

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
