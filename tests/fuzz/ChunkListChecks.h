// What every accepted chunk list must hold, plain ("VCL1") or compressed
// ("VCL2"): what the cut reader takes the plain one takes too, the
// format's bounds, the size a reader stops fetching at, and written again
// it reads back the same.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "ChunkListSame.h"
#include "FuzzCheck.h"
#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"

struct ChunkListFormat {
    bool (*parse)(const unsigned char*, size_t, ChunkList&);
    bool (*parseCut)(const unsigned char*, size_t, ChunkList&);
    bool (*format)(const ChunkList&, std::string&);
    uint64_t (*bytesLimit)(uint64_t);
    bool compressed;
};

inline void checkChunkListBounds(const ChunkList& list, bool compressed) {
    uint64_t total = 0;
    for (const ListedChunk& chunk : list.chunks) {
        FUZZ_CHECK(chunk.size >= 1 && chunk.size <= chunkMaxSize);
        FUZZ_CHECK(chunk.stored >= 1 && chunk.stored <= chunk.size);
        FUZZ_CHECK(compressed || chunk.stored == chunk.size);
        FUZZ_CHECK(chunk.pack < list.packs.size());
        FUZZ_CHECK(chunk.packOffset <= UINT64_MAX - chunk.stored);
        total += chunk.size;
    }
    FUZZ_CHECK(total == list.fileSize);
    for (const std::string& pack : list.packs) {
        FUZZ_CHECK(isPackName(pack));
    }
}

inline void checkChunkList(const uint8_t* data, size_t size, const ChunkListFormat& format) {
    ChunkList list;
    bool whole = format.parse(data, size, list);
    ChunkList cut;
    bool asCut = format.parseCut(data, size, cut);
    if (asCut) {
        FUZZ_CHECK(whole && sameChunkList(list, cut));
        FUZZ_CHECK(size <= format.bytesLimit(list.fileSize));
        FUZZ_CHECK(list.chunks.size() <= chunkCountLimit(list.fileSize));
        for (size_t i = 0; i + 1 < list.chunks.size(); i++) {
            FUZZ_CHECK(list.chunks[i].size >= chunkMinSize);
        }
    }
    if (!whole) {
        return;
    }
    checkChunkListBounds(list, format.compressed);
    std::string bytes;
    FUZZ_CHECK(format.format(list, bytes));
    // The writer joins neighbours into one run, so it never writes more.
    FUZZ_CHECK(bytes.size() <= size);
    ChunkList again;
    FUZZ_CHECK(format.parse((const unsigned char*)bytes.data(), bytes.size(), again));
    FUZZ_CHECK(sameChunkList(list, again));
    ChunkList againCut;
    FUZZ_CHECK(asCut ==
               format.parseCut((const unsigned char*)bytes.data(), bytes.size(), againCut));
}
