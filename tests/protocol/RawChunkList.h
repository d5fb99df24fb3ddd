// A chunk list spelled out field by field, encoded here without the
// module's writer, so that each field can be broken on its own.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "protocol/Chunker.h"

namespace {

struct RawRun {
    uint32_t pack;
    uint64_t offset;
    std::vector<uint32_t> sizes;
    // With RawList::withStored: each chunk's stored size (its size where
    // there are fewer).
    std::vector<uint32_t> stored;
};

struct RawList {
    std::string magic = "VCL1";
    bool withStored = false;
    uint64_t fileSize = 0;
    uint32_t chunkCount = 0;
    uint32_t packCount = 0;
    std::vector<std::string> names;
    std::vector<RawRun> runs;
    std::string trailing;
};

inline void putLittle(std::string& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

inline std::string encode(const RawList& raw) {
    std::string bytes = raw.magic;
    putLittle(bytes, raw.fileSize, 8);
    putLittle(bytes, raw.chunkCount, 4);
    putLittle(bytes, raw.packCount, 4);
    for (const std::string& name : raw.names) {
        bytes += (char)name.size();
        bytes += name;
    }
    for (const RawRun& run : raw.runs) {
        putLittle(bytes, run.pack, 4);
        putLittle(bytes, run.offset, 8);
        putLittle(bytes, run.sizes.size(), 4);
        for (size_t i = 0; i < run.sizes.size(); i++) {
            bytes += std::string(32, (char)(run.sizes[i] * 7 + i));
            putLittle(bytes, run.sizes[i], 4);
            if (raw.withStored) {
                putLittle(bytes, i < run.stored.size() ? run.stored[i] : run.sizes[i], 4);
            }
        }
    }
    return bytes + raw.trailing;
}

// Two packs, and a file that goes back to the first one.
inline RawList validRaw() {
    RawList raw;
    raw.names = {std::string(64, 'a'), "b-2_C"};
    raw.runs = {{0, 0, {65536, 20000, chunkMaxSize}},
                {1, 4096, {1}},
                {0, 1000000, {30000, 40000}}};
    raw.packCount = 2;
    for (const RawRun& run : raw.runs) {
        for (uint32_t size : run.sizes) {
            raw.fileSize += size;
            raw.chunkCount++;
        }
    }
    return raw;
}

// A list as the chunker cuts a file of `chunks` minimum-size chunks and a
// last one of `lastSize` bytes, each chunk a run of its own pack.
inline RawList cutRaw(uint32_t chunks, uint32_t lastSize, size_t nameLength = 64) {
    RawList raw;
    for (uint32_t i = 0; i <= chunks; i++) {
        uint32_t size = i < chunks ? chunkMinSize : lastSize;
        raw.names.push_back(std::string(nameLength - 3, 'p') + std::to_string(100 + i));
        raw.runs.push_back({i, 0, {size}});
        raw.fileSize += size;
    }
    raw.chunkCount = chunks + 1;
    raw.packCount = chunks + 1;
    return raw;
}

}  // namespace
