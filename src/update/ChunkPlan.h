// Which chunks of a new file's list the old local file already holds, and
// the fewest Range requests on the packs for the rest. Pure: no files, no
// network.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "protocol/ChunkList.h"

// A chunk of a local file, cut with the shared chunker.
struct LocalChunk {
    unsigned char sha256[32];
    uint32_t size;
    uint64_t offset;  // in the local file
};

// Missing chunks this close in a pack share one request, the bytes between
// them fetched and dropped. A request costs a round trip, some 20 to 100 ms
// on a player's line: at 20 to 100 Mbit/s that is 50 KiB to 1.2 MiB of
// transfer, so a gap of up to 64 KiB (one average chunk) is cheaper to
// fetch than to skip, and the bytes it wastes stay a small part of a patch.
const uint64_t rangeGapBytes = 64 * 1024;

// What each Range request is charged when chunks are weighed against the
// whole download: its round trip, in the same bytes as the gap above.
const uint64_t rangeRoundTripBytes = rangeGapBytes;

// The most Range requests one file may take. The round trip's charge keeps
// a file from having more than one per 64 KiB of its size; this bounds the
// waiting on files above 256 MiB too: 4096 round trips of 20 to 100 ms are
// 1.5 to 7 minutes on one connection, past what a patch needs (a few
// dozen requests) and long enough that the whole download is as good.
const size_t maxRangesPerFile = 4096;

enum ChunkSourceKind {
    FromOld,      // the old file, at `offset`
    FromFetch,    // a pack range
    FromEarlier,  // a copy of the same chunk written before, at `offset` of the new file
};

struct ChunkSource {
    ChunkSourceKind kind;
    uint64_t offset;
};

// One Range request: `length` bytes from `first` of a pack, holding
// `chunks` fetched chunks (and the gaps between them), by stored sizes.
struct PackRange {
    uint32_t pack;
    uint64_t first;
    uint64_t length;
    uint32_t chunks;
};

struct ChunkPlan {
    std::vector<ChunkSource> sources;  // one per chunk of the list
    // In the order the new file needs them, so that each range's chunks
    // are written as they arrive.
    std::vector<PackRange> ranges;
    uint64_t fetchBytes = 0;  // every range's length, gaps included: bytes on the wire
    uint64_t localBytes = 0;  // bytes taken from the old file
};

// Old chunks are matched by SHA-256 wherever they lie. A chunk missing
// locally is fetched once; its later copies come from the first.
ChunkPlan planChunks(const std::vector<LocalChunk>& local, const ChunkList& list);

// Whether the plan, with listBytes of chunk lists fetched for it, costs
// less than downloading the file's fileSize bytes whole: its ranges'
// bytes and a round trip each, and no more than maxRangesPerFile ranges.
bool chunksCostLess(const ChunkPlan& plan, uint64_t listBytes, uint64_t fileSize);
