// A whole chunk list: what the cut reader takes the plain one takes too,
// every accepted list keeps the format's bounds, fits the size a reader
// stops fetching at, and written again reads back the same.
#include <stdint.h>

#include <string>

#include "../ChunkListSame.h"
#include "../FuzzCheck.h"
#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"

static void checkBounds(const ChunkList& list) {
    uint64_t total = 0;
    for (const ListedChunk& chunk : list.chunks) {
        FUZZ_CHECK(chunk.size >= 1 && chunk.size <= chunkMaxSize);
        FUZZ_CHECK(chunk.pack < list.packs.size());
        FUZZ_CHECK(chunk.packOffset <= UINT64_MAX - chunk.size);
        total += chunk.size;
    }
    FUZZ_CHECK(total == list.fileSize);
    for (const std::string& pack : list.packs) {
        FUZZ_CHECK(isPackName(pack));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ChunkList list;
    bool whole = parseChunkList(data, size, list);
    ChunkList cut;
    bool asCut = parseCutChunkList(data, size, cut);
    if (asCut) {
        FUZZ_CHECK(whole && sameChunkList(list, cut));
        FUZZ_CHECK(size <= chunkListBytesLimit(list.fileSize));
        FUZZ_CHECK(list.chunks.size() <= chunkCountLimit(list.fileSize));
        for (size_t i = 0; i + 1 < list.chunks.size(); i++) {
            FUZZ_CHECK(list.chunks[i].size >= chunkMinSize);
        }
    }
    if (!whole) {
        return 0;
    }
    checkBounds(list);
    std::string bytes;
    FUZZ_CHECK(formatChunkList(list, bytes));
    // The writer joins neighbours into one run, so it never writes more.
    FUZZ_CHECK(bytes.size() <= size);
    ChunkList again;
    FUZZ_CHECK(parseChunkList((const unsigned char*)bytes.data(), bytes.size(), again));
    FUZZ_CHECK(sameChunkList(list, again));
    ChunkList againCut;
    FUZZ_CHECK(asCut == parseCutChunkList((const unsigned char*)bytes.data(), bytes.size(),
                                          againCut));
    return 0;
}
