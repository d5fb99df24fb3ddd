// The head of a chunk list, read from a list's first bytes: it reads no
// byte past the head (the bytes are copied to a buffer of exactly that
// size), agrees with the whole list when the list is whole, and keeps the
// bounds the launcher relies on.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "../FuzzCheck.h"
#include "protocol/ChunkList.h"

// Bytes the head takes: the header, the pack names and the first run's
// header.
static size_t headBytes(const ChunkListHead& head) {
    size_t bytes = 4 + 8 + 4 + 4 + 4 + 8 + 4;
    for (const std::string& name : head.packs) {
        bytes += 1 + name.size();
    }
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ChunkListHead head;
    bool read = parseChunkListHead(data, size, head);
    ChunkList list;
    if (parseCutChunkList(data, size, list) && list.fileSize > 0) {
        const ListedChunk& first = list.chunks[0];
        // A head refuses only a first run that could not hold the file.
        FUZZ_CHECK(read || first.packOffset > UINT64_MAX - list.fileSize);
        if (read) {
            FUZZ_CHECK(head.fileSize == list.fileSize && head.chunkCount == list.chunks.size());
            FUZZ_CHECK(head.packs == list.packs);
            FUZZ_CHECK(head.firstPack == first.pack && head.firstOffset == first.packOffset);
            for (uint32_t i = 1; i < head.firstCount; i++) {
                FUZZ_CHECK(list.chunks[i].pack == head.firstPack);
                FUZZ_CHECK(list.chunks[i].packOffset ==
                           list.chunks[i - 1].packOffset + list.chunks[i - 1].size);
            }
        }
    }
    if (!read) {
        return 0;
    }
    FUZZ_CHECK(head.chunkCount > 0 && head.chunkCount <= chunkCountLimit(head.fileSize));
    FUZZ_CHECK(head.firstPack < head.packs.size());
    FUZZ_CHECK(head.firstCount > 0 && head.firstCount <= head.chunkCount);
    FUZZ_CHECK(head.firstOffset <= UINT64_MAX - head.fileSize);
    size_t needed = headBytes(head);
    FUZZ_CHECK(needed <= size);
    std::vector<unsigned char> exact(data, data + needed);
    ChunkListHead again;
    FUZZ_CHECK(parseChunkListHead(exact.data(), needed, again));
    FUZZ_CHECK(again.fileSize == head.fileSize && again.chunkCount == head.chunkCount &&
               again.packs == head.packs && again.firstPack == head.firstPack &&
               again.firstOffset == head.firstOffset && again.firstCount == head.firstCount);
    FUZZ_CHECK(!parseChunkListHead(exact.data(), needed - 1, again));
    return 0;
}
