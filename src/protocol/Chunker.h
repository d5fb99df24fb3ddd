// Content-defined chunking: a file is cut where its bytes say, not at fixed
// offsets, so an insertion or a change moves only the cuts next to it and
// the other chunks of a new version are found in the old one. Shared by the
// launcher and velmora-publish; plain C++17, no platform calls. The cut
// points depend on nothing but the bytes: never change the table, the sizes
// or the masks, or every published chunk list stops matching.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

const uint32_t chunkMinSize = 16 * 1024;
const uint32_t chunkMaxSize = 256 * 1024;
// Chunks of random data average about 64 KiB.
const uint32_t chunkAverageSize = 64 * 1024;

// What the chunker carries from one block to the next.
struct Chunker {
    uint64_t hash = 0;
    uint32_t length = 0;  // bytes of the current chunk taken so far
};

// Looks for the end of the current chunk in `bytes`. Returns how many bytes
// it took: with `cut` set, up to and including the chunk's last byte (the
// chunker then starts the next chunk), otherwise all `count`. At the end of
// the input, `length` bytes (if any) form the last, possibly short, chunk.
// Blocks of any size give the same cuts.
size_t findChunkEnd(Chunker& chunker, const unsigned char* bytes, size_t count, bool& cut);

// The chunk sizes of a whole buffer, in order.
std::vector<uint32_t> chunkSizes(const unsigned char* bytes, size_t count);
