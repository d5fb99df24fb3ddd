// The progress panel's file row while several files are in progress at
// once: it shows the file started most recently, and only that file's
// bytes move fileBytesDone.
#pragma once

#include <stdint.h>

// Gives the row to path, size bytes long with done of them on disk, and
// returns the holder number that the file's later updates name. Takes
// stateLock (the caller may hold it already).
unsigned takeFileRow(const wchar_t* path, uint64_t size, uint64_t done);

// Whether holder still has the row. Call with stateLock held.
bool holdsFileRow(unsigned holder);

// Digest progress (context: the holder number): each block goes to
// fileBytesDone while the holder still has the row.
void fileRowProgress(uint32_t bytes, void* holderPointer);
