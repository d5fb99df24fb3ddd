// zstd for the publisher: whole files as compressed objects (independent
// frames of zstdFrameRawSize bytes and the seek table, protocol/SeekTable)
// and chunks as one frame each. Frames carry their content size and no
// checksum: the launcher checks the decompressed bytes' own digests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "FileOps.h"

const int defaultZstdLevel = 3;
const int maxZstdLevel = 22;

// Whether `compressed` bytes save at least 5 % of `size`; only then is the
// compressed form worth a second copy on the server.
bool savesEnough(uint64_t compressed, uint64_t size);

// A compression context for one thread at a time. Owned by the job that
// uses it: MinGW's thread_local destructors crash at a worker's exit.
struct ZstdCompressor {
    ZstdCompressor();
    ~ZstdCompressor();
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;
    void* context;  // ZSTD_CCtx
};

// One frame of `count` bytes at `level`.
bool compressFrame(ZstdCompressor& compressor, const unsigned char* bytes, size_t count,
                   int level, std::string& frame);

// Decompresses exactly one whole frame of `count` bytes that must give
// exactly `size` bytes. False on anything else.
bool decompressFrame(const unsigned char* frame, size_t count, size_t size,
                     std::vector<unsigned char>& out);

enum ObjectCompression { ObjectCompressed, ObjectNotWorth, ObjectFailed };

// Writes the compressed object of the file `from` of `size` bytes (above 0)
// to the new file `to`. Stops as soon as it cannot save enough, removing
// `to` (ObjectNotWorth). `objectSize`: the whole object's bytes.
ObjectCompression writeCompressedObject(const fs::path& from, uint64_t size, const fs::path& to,
                                        int level, uint64_t& objectSize, std::string& error);

// Whether the compressed object at `path` ends in a seek table that fits a
// file of `fileSize` bytes and the object's own size (given back).
bool compressedObjectFits(const fs::path& path, uint64_t fileSize, uint64_t& objectSize);

// Reads a compressed object frame by frame as its seek table says, each
// frame alone, and shows the decompressed bytes to `observer`. The problem
// or "".
std::string readCompressedObject(const fs::path& path, uint64_t fileSize, uint64_t objectSize,
                                 const BlockObserver& observer);
