// Gives back the bytes of a chunk that its pack holds compressed: one zstd
// frame of a chunk's stored size that decompresses to exactly its size.
#pragma once

#include <stddef.h>

struct ZSTD_DCtx_s;

// One decoder for the thread that uses it; its tables are kept between
// chunks, so a file's chunks cost no allocation each.
struct ChunkDecoder {
    ChunkDecoder() = default;
    ~ChunkDecoder();
    ChunkDecoder(const ChunkDecoder&) = delete;
    ChunkDecoder& operator=(const ChunkDecoder&) = delete;
    ZSTD_DCtx_s* context = nullptr;
};

// Decompresses the `stored` bytes into `out`, which takes `size` bytes.
// False unless they are one whole frame, nothing after it, that gives
// exactly `size` bytes; the caller still checks the chunk's digest.
bool decompressChunk(ChunkDecoder& decoder, const unsigned char* stored, size_t storedBytes,
                     unsigned char* out, size_t size);
