// Whether two chunk lists hold the same file, pack names and chunks (their
// stored sizes too).
#pragma once

#include <string.h>

#include "protocol/ChunkList.h"

inline bool sameChunkList(const ChunkList& a, const ChunkList& b) {
    if (a.fileSize != b.fileSize || a.packs != b.packs || a.chunks.size() != b.chunks.size()) {
        return false;
    }
    for (size_t i = 0; i < a.chunks.size(); i++) {
        const ListedChunk& x = a.chunks[i];
        const ListedChunk& y = b.chunks[i];
        if (memcmp(x.sha256, y.sha256, 32) != 0 || x.size != y.size || x.stored != y.stored ||
            x.pack != y.pack ||
            x.packOffset != y.packOffset) {
            return false;
        }
    }
    return true;
}
