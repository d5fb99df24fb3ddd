#include "FileChunks.h"

static bool endChunk(ChunkCutter& cutter, uint32_t size) {
    FileChunk chunk;
    chunk.size = size;
    cutter.hashing = false;
    if (!digestFinish(cutter.sha256, chunk.sha256)) {
        return false;
    }
    cutter.chunks.push_back(chunk);
    return true;
}

bool cutterAdd(ChunkCutter& cutter, const unsigned char* bytes, size_t count) {
    size_t at = 0;
    while (at < count) {
        if (!cutter.hashing && !digestBegin(cutter.sha256, DigestSha256)) {
            return false;
        }
        cutter.hashing = true;
        uint32_t before = cutter.chunker.length;
        bool cut;
        size_t taken = findChunkEnd(cutter.chunker, bytes + at, count - at, cut);
        if (!digestAdd(cutter.sha256, bytes + at, taken)) {
            return false;
        }
        at += taken;
        if (cut && !endChunk(cutter, (uint32_t)(before + taken))) {
            return false;
        }
    }
    return true;
}

bool cutterFinish(ChunkCutter& cutter) {
    uint32_t rest = cutter.chunker.length;
    cutter.chunker = Chunker();
    return rest == 0 || endChunk(cutter, rest);
}

bool chunkFile(const fs::path& path, std::vector<FileChunk>& chunks, std::string& error) {
    ChunkCutter cutter;
    BlockObserver observer = [&](const unsigned char* bytes, size_t count) {
        return cutterAdd(cutter, bytes, count);
    };
    if (!readFileBlocks(path, observer, error)) {
        return false;
    }
    if (!cutterFinish(cutter)) {
        error = "SHA-256 digest failed";
        return false;
    }
    chunks.swap(cutter.chunks);
    return true;
}
