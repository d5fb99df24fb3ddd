/*
 * Decompresses one chunk's frame with a context made on first use, kept across calls and freed
 * with the decoder.
 */
#include "update/ChunkDecompress.h"

#include <zstd.h>

ChunkDecoder::~ChunkDecoder() {
    ZSTD_freeDCtx(context);
}

bool decompressChunk(ChunkDecoder& decoder, const unsigned char* stored, size_t storedBytes,
                     unsigned char* out, size_t size) {
    if (!decoder.context) {
        decoder.context = ZSTD_createDCtx();
        if (!decoder.context) {
            return false;
        }
    }
    // One frame exactly: the decoder would also take frames after it.
    if (ZSTD_findFrameCompressedSize(stored, storedBytes) != storedBytes) {
        // Damaged input ends here too: zstd's error code is a huge size_t.
        return false;
    }
    size_t made = ZSTD_decompressDCtx(decoder.context, out, size, stored, storedBytes);
    // A frame longer than size gives an error, a shorter one fails the comparison.
    return !ZSTD_isError(made) && made == size;
}
