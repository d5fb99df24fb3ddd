// The chunk list of one published file: the chunks that make its bytes, in
// file order, each with its SHA-256 and where it lies in which pack. Written
// by velmora-publish as chunks/lists/<md5>.bin, read by the launcher, so
// both use this one module. Binary and little-endian:
//   "VCL1", u64 file size, u32 chunk count, u32 pack count;
//   per pack: u8 name length, the name (ASCII);
//   runs until every chunk is listed: u32 pack index, u64 offset in that
//   pack, u32 chunks in the run, then per chunk its 32-byte SHA-256 and its
//   u32 size. The chunks of a run lie back to back in the pack.
// The compressed list chunks/lists/<md5>.z.bin is the same but for the magic
// "VCL2" and each chunk's record: its SHA-256, u32 size and u32 stored size
// (its bytes in the pack). Stored as big as its size, the chunk lies raw;
// smaller, it is one zstd frame that gives back exactly size bytes. The
// chunks of a run lie back to back by their stored sizes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "protocol/WireLimits.h"

// Files of this size or more have a chunk list; a launcher updates them by
// chunks when it holds an older copy.
const uint64_t chunkedFileMinSize = 4 * 1024 * 1024;

// A list is fetched whole into memory, like the manifest.
const size_t chunkListMaxBytes = maxFetchedBytes;

struct ListedChunk {
    unsigned char sha256[32];
    uint32_t size;
    uint32_t pack;  // index into ChunkList::packs
    uint64_t packOffset;
    // Its bytes in the pack: size when raw (always in a VCL1 list), fewer
    // when compressed.
    uint32_t stored;
};

struct ChunkList {
    uint64_t fileSize = 0;
    std::vector<std::string> packs;   // "chunks/packs/<name>.pack"
    std::vector<ListedChunk> chunks;  // in file order
};

// Pack names go into URLs and file names: 1 to 255 ASCII letters, digits,
// "-" or "_".
bool isPackName(const std::string& name);

// The list's bytes; neighbours in a pack share a run. False when the list
// breaks a rule that parseChunkList enforces.
bool formatChunkList(const ChunkList& list, std::string& bytes);

// Reads a list, checking every count and bound: chunks of 1 byte to
// chunkMaxSize that add up to the file size, pack indices and offsets in
// range, nothing left over. False (and `list` unusable) on anything else.
bool parseChunkList(const unsigned char* bytes, size_t count, ChunkList& list);

// The most chunks the chunker cuts a file of fileSize bytes into: every
// chunk but the last holds at least chunkMinSize bytes.
uint64_t chunkCountLimit(uint64_t fileSize);

// The most bytes a list of a file of fileSize bytes takes when it holds
// chunkCountLimit chunks, each a run of its own pack (names of 255 bytes):
// a reader that knows the size it wants stops fetching there.
uint64_t chunkListBytesLimit(uint64_t fileSize);

// parseChunkList of a list as the chunker cuts: also refuses a chunk below
// chunkMinSize other than the last, and a chunk count above
// chunkCountLimit, the count before anything is allocated for it. Lists
// come unsigned from any server or cache; what the launcher and --verify
// read.
bool parseCutChunkList(const unsigned char* bytes, size_t count, ChunkList& list);

// The compressed list ("VCL2"): as formatChunkList, with each chunk's
// stored size, 1 to its size; runs go on by stored sizes.
bool formatCompressedChunkList(const ChunkList& list, std::string& bytes);

// As parseChunkList and parseCutChunkList, for a compressed list. Bounds and
// the chunker's rules apply to the decompressed sizes; a stored size of 0
// or above the size is refused.
bool parseCompressedChunkList(const unsigned char* bytes, size_t count, ChunkList& list);
bool parseCutCompressedChunkList(const unsigned char* bytes, size_t count, ChunkList& list);

// chunkListBytesLimit for a compressed list.
uint64_t compressedChunkListBytesLimit(uint64_t fileSize);

// What the first bytes of a list say: its sizes, its packs and its first
// run. A list of one run names the stretch of one pack that holds the whole
// file, as a file published whole has.
struct ChunkListHead {
    uint64_t fileSize = 0;
    uint32_t chunkCount = 0;
    std::vector<std::string> packs;
    uint32_t firstPack = 0;
    uint64_t firstOffset = 0;
    uint32_t firstCount = 0;
};

// Reads the head from the start of a list (the rest may be missing). False
// when those bytes do not hold all of it or break a rule of parseCutChunkList.
bool parseChunkListHead(const unsigned char* bytes, size_t count, ChunkListHead& head);
