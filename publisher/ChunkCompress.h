// Compressed chunk lists (chunks/lists/<md5>.z.bin, "VCL2") and the packs
// of compressed chunks they name, for launchers that read the zstd-chunks
// line. A chunk that does not save 5 % stays where the raw packs hold it,
// so nothing is stored twice; a compressed pack is named by the SHA-256 of
// "zstd" and, per chunk in pack order, its SHA-256, u32 size and u32
// stored size (little-endian).
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "FileOps.h"
#include "PackPlan.h"
#include "protocol/ChunkList.h"

struct CompressedPlace {
    uint32_t pack;  // index into CompressedChunks::packs, when compressed
    uint64_t offset;
    uint32_t stored;  // its size: it did not compress, and lies raw
};

// What the compressed lists of the kept publishes (and this one, as it
// goes) say of each chunk.
struct CompressedChunks {
    std::vector<std::string> packs;
    std::unordered_map<Sha256Key, CompressedPlace, Sha256KeyHash> places;
};

void addKnownCompressedList(CompressedChunks& known, const ChunkList& list);

// A big file of this publish that needs a compressed list: its plain list
// and the copy its chunks are read from.
struct CompressTarget {
    const ChunkList* list;
    fs::path copy;
};

struct NewCompressedPack {
    fs::path staged;
    std::string name;
    uint64_t size = 0;
};

// Compresses at `level` the chunks of `files` that `known` does not know
// (each once, on all cores, in pieces of about 64 MiB that each become a
// pack in `staging`), then makes each file's compressed list. False with
// `errors` when a file cannot be read or a pack written.
bool compressChunkLists(const std::vector<CompressTarget>& files, CompressedChunks& known,
                        int level, const fs::path& staging,
                        std::vector<NewCompressedPack>& packs, std::vector<ChunkList>& lists,
                        std::vector<std::string>& errors);
