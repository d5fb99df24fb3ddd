// Where a partial file of an entry with a compressed object goes on from:
// the start of the frame that holds its end, found through the object's
// seek table.
#pragma once

#include <stdint.h>

struct ManifestEntry;
struct RunContext;

// For a partial file of *rawDone bytes (above 0, below the entry's size):
// fetches the seek table at the end of the object at zstdUrl, cuts the
// partial file back to the start of the frame that holds byte *rawDone and
// gives that start in *rawDone and the frame's offset in the object in
// *compressedAt. False, with nothing changed, when the table cannot be had
// or the file not cut: the raw object then goes on from *rawDone.
bool compressedResumePoint(const RunContext& run, const wchar_t* zstdUrl,
                           const ManifestEntry& entry, const wchar_t* partial, uint64_t* rawDone,
                           uint64_t* compressedAt);
