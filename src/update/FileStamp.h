// A file's size and last-write time, the two things the state cache keys
// its trust on.
#pragma once

#include <stdint.h>

struct FileStamp {
    uint64_t size;
    uint64_t lastWriteTime;  // the platform's file time as one number
};

// False when the file's attributes cannot be read.
bool readFileStamp(const wchar_t* path, FileStamp* stamp);
// The same through an open file (a HANDLE): what was read or written
// through it is what the stamp stands for.
bool readHandleStamp(void* file, FileStamp* stamp);

struct ManifestEntry;

// Records the stamp as the one the entry's content was checked under.
void stampEntry(ManifestEntry* entry, const FileStamp& stamp);
