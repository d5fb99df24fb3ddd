// A big file's chunks as the publisher sees them: cut by the launcher's
// chunker and named by their SHA-256.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "Digest.h"
#include "FileOps.h"
#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"

struct FileChunk {
    unsigned char sha256[32];
    uint32_t size;
};

// Cuts bytes that arrive in blocks and hashes each chunk.
struct ChunkCutter {
    Chunker chunker;
    Digest sha256;
    bool hashing = false;
    std::vector<FileChunk> chunks;
};

bool cutterAdd(ChunkCutter& cutter, const unsigned char* bytes, size_t count);
// Ends the last chunk. False when a digest failed.
bool cutterFinish(ChunkCutter& cutter);

// Reads a whole file and cuts it.
bool chunkFile(const fs::path& path, std::vector<FileChunk>& chunks, std::string& error);
