#include "net/ZstdStream.h"

#include <stdlib.h>

#include <zstd.h>

// Decoded bytes go on in pieces this large.
static const size_t outBytes = 256 << 10;
// Frames hold 1 MiB each, so their window is no larger; a frame asking for
// more memory than twice that is refused rather than given it.
static const int windowLogMax = 21;

ZstdStream::~ZstdStream() {
    zstdEnd(*this);
}

bool zstdBegin(ZstdStream& z, uint64_t compressedBytes, uint64_t decodedBytes) {
    zstdEnd(z);
    z.context = ZSTD_createDCtx();
    z.out = (unsigned char*)malloc(outBytes);
    if (!z.context || !z.out ||
        ZSTD_isError(ZSTD_DCtx_setParameter(z.context, ZSTD_d_windowLogMax, windowLogMax))) {
        zstdEnd(z);
        return false;
    }
    z.compressedLeft = compressedBytes;
    z.decodedLeft = decodedBytes;
    z.betweenFrames = true;
    z.damaged = false;
    return true;
}

static ZstdFeed damage(ZstdStream& z) {
    z.damaged = true;
    return ZstdDamaged;
}

ZstdFeed zstdFeed(ZstdStream& z, const unsigned char* bytes, size_t count, DecodedSink sink,
                  void* context) {
    if (z.damaged || !z.context) {
        return ZstdDamaged;
    }
    if (count == 0) {
        return ZstdFed;
    }
    if (count > z.compressedLeft) {
        return damage(z);
    }
    z.compressedLeft -= count;
    ZSTD_inBuffer in = {bytes, count, 0};
    for (;;) {
        ZSTD_outBuffer out = {z.out, outBytes, 0};
        size_t result = ZSTD_decompressStream(z.context, &out, &in);
        if (ZSTD_isError(result) || out.pos > z.decodedLeft) {
            return damage(z);
        }
        z.decodedLeft -= out.pos;
        z.betweenFrames = result == 0;
        if (out.pos > 0 && !sink(z.out, out.pos, context)) {
            return ZstdSinkRefused;
        }
        // A full buffer may leave more to flush from bytes already taken.
        if (in.pos == in.size && out.pos < out.size) {
            return ZstdFed;
        }
    }
}

bool zstdComplete(const ZstdStream& z) {
    return z.context && !z.damaged && z.compressedLeft == 0 && z.betweenFrames;
}

void zstdEnd(ZstdStream& z) {
    if (z.context) {
        ZSTD_freeDCtx(z.context);
        z.context = nullptr;
    }
    free(z.out);
    z.out = nullptr;
}
