#include "update/ChunkPlan.h"

#include <string.h>

#include <map>

namespace {

struct ShaLess {
    bool operator()(const unsigned char* a, const unsigned char* b) const {
        return memcmp(a, b, 32) < 0;
    }
};

struct Place {
    uint64_t offset;
    uint32_t size;
};

// Where bytes with a given SHA-256 lie; the first place named wins. A
// digest only stands for bytes of the size it was taken over: a list that
// pairs it with another size is served nothing from it.
typedef std::map<const unsigned char*, Place, ShaLess> ShaPlaces;

bool findPlace(const ShaPlaces& places, const ListedChunk& chunk, uint64_t* offset) {
    auto at = places.find(chunk.sha256);
    if (at == places.end() || at->second.size != chunk.size) {
        return false;
    }
    *offset = at->second.offset;
    return true;
}

// Whether the chunk can join the last range: the same pack, after it and
// no more than rangeGapBytes beyond its end. Ranges and gaps are in the
// pack's bytes: a compressed chunk takes its stored size there.
bool extendsRange(const PackRange& range, const ListedChunk& chunk) {
    uint64_t end = range.first + range.length;
    return chunk.pack == range.pack && chunk.packOffset >= end &&
           chunk.packOffset - end <= rangeGapBytes;
}

}  // namespace

ChunkPlan planChunks(const std::vector<LocalChunk>& local, const ChunkList& list) {
    ShaPlaces old;
    for (const LocalChunk& chunk : local) {
        old.emplace(chunk.sha256, Place{chunk.offset, chunk.size});
    }
    ChunkPlan plan;
    plan.sources.reserve(list.chunks.size());
    ShaPlaces fetched;  // by the offset of their first copy in the new file
    uint64_t at = 0;
    for (const ListedChunk& chunk : list.chunks) {
        ChunkSource source = {FromOld, 0};
        if (findPlace(old, chunk, &source.offset)) {
            plan.localBytes += chunk.size;
        } else if (findPlace(fetched, chunk, &source.offset)) {
            source.kind = FromEarlier;
        } else {
            fetched.emplace(chunk.sha256, Place{at, chunk.size});
            source.kind = FromFetch;
            if (!plan.ranges.empty() && extendsRange(plan.ranges.back(), chunk)) {
                PackRange& range = plan.ranges.back();
                uint64_t end = chunk.packOffset + chunk.stored;
                plan.fetchBytes += end - (range.first + range.length);
                range.length = end - range.first;
                range.chunks++;
            } else {
                plan.ranges.push_back({chunk.pack, chunk.packOffset, chunk.stored, 1});
                plan.fetchBytes += chunk.stored;
            }
        }
        plan.sources.push_back(source);
        at += chunk.size;
    }
    return plan;
}

bool chunksCostLess(const ChunkPlan& plan, uint64_t listBytes, uint64_t fileSize) {
    if (plan.ranges.size() > maxRangesPerFile) {
        return false;
    }
    // No overflow: a parsed list holds fewer than 2^32 chunks of at most
    // 256 KiB, each range adds at most 64 KiB of gap, and lists are fetched
    // into memory.
    uint64_t cost = listBytes + plan.fetchBytes + plan.ranges.size() * rangeRoundTripBytes;
    return cost < fileSize;
}
