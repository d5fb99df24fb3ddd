// A compressed object (zstd frames, then its seek table as a skippable
// frame) decoded as it arrives: compressed bytes in, the file's bytes handed
// on. Bounded both ways, since the server decides what comes: more
// compressed bytes than listed, or more output than the file holds, is
// damage like a wrong digest.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ZSTD_DCtx_s;

// Takes decoded bytes; false stops the decoding.
typedef bool (*DecodedSink)(const unsigned char* bytes, size_t count, void* context);

enum ZstdFeed {
    ZstdFed,
    ZstdDamaged,     // not zstd, or more than the bounds allow
    ZstdSinkRefused  // the sink said no
};

struct ZstdStream {
    ZstdStream() = default;
    ~ZstdStream();
    ZstdStream(const ZstdStream&) = delete;
    ZstdStream& operator=(const ZstdStream&) = delete;
    ZSTD_DCtx_s* context = nullptr;
    uint64_t compressedLeft = 0;  // what the object may still send
    uint64_t decodedLeft = 0;     // what it may still give
    // The bytes taken so far end a frame (or none was taken): only then
    // has the object arrived whole.
    bool betweenFrames = true;
    bool damaged = false;
    unsigned char* out = nullptr;
};

// Ready for compressedBytes of an object, starting at a frame, that give at
// most decodedBytes; false when memory is short.
bool zstdBegin(ZstdStream& z, uint64_t compressedBytes, uint64_t decodedBytes);
// Decodes the next bytes of the object, handing what they give to sink.
// After damage every later call fails.
ZstdFeed zstdFeed(ZstdStream& z, const unsigned char* bytes, size_t count, DecodedSink sink,
                  void* context);
// Every listed byte taken and the last frame whole, without damage.
bool zstdComplete(const ZstdStream& z);
// Frees the decoder; the stream may begin again.
void zstdEnd(ZstdStream& z);
