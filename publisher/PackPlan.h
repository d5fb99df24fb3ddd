// Which chunks a publish must add to packs and where every chunk of its big
// files will lie: pure bookkeeping, before any pack is written.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "FileChunks.h"
#include "protocol/ChunkList.h"

// Packs end before they would pass this size, so that no single file on
// the server grows without bound.
const uint64_t packSplitBytes = 1024ull * 1024 * 1024;

struct Sha256Key {
    unsigned char bytes[32];
    bool operator==(const Sha256Key& other) const {
        return memcmp(bytes, other.bytes, 32) == 0;
    }
};

struct Sha256KeyHash {
    size_t operator()(const Sha256Key& key) const {
        size_t hash;
        memcpy(&hash, key.bytes, sizeof(hash));
        return hash;
    }
};

inline Sha256Key sha256Key(const unsigned char* sha256) {
    Sha256Key key;
    memcpy(key.bytes, sha256, 32);
    return key;
}

struct ChunkPlace {
    uint32_t pack;  // index into KnownChunks::packs
    uint64_t offset;
};

// The chunks that packs already hold, by SHA-256.
struct KnownChunks {
    std::vector<std::string> packs;  // names
    std::unordered_map<Sha256Key, ChunkPlace, Sha256KeyHash> places;
};

// Learns every chunk of a list of a kept publish.
void addKnownList(KnownChunks& known, const ChunkList& list);

// Bytes of one file that go into a new pack in one piece.
struct PackPiece {
    size_t file;  // index into the files given to planPacks
    uint64_t fileOffset;
    uint64_t size;
};

struct NewPack {
    uint32_t pack;  // index into KnownChunks::packs
    uint64_t size = 0;
    std::vector<PackPiece> pieces;
    std::vector<FileChunk> table;  // its chunks in pack order
    bool wholeFile = false;        // one piece: a whole file, as it is
};

struct PackPlan {
    std::vector<NewPack> packs;
    std::vector<std::vector<ChunkPlace>> places;  // per file, per chunk
};

// A pack's name: the SHA-256 of its chunk table (per chunk in pack order
// its SHA-256, then its size as u32 little-endian), 64 lower-case hex
// digits; "" when the digest fails. The pack's bytes are exactly its chunks
// in order, each named by its SHA-256, so the table names them as surely as
// their own digest would, without hashing them again.
std::string packNameOf(const std::vector<FileChunk>& table);

// Finds each chunk of `files`, taken in order, where a pack already holds
// it, or appends it to the new packs of this publish: in file order, so a
// file's new chunks lie together, each chunk once, a new pack begun
// where the next chunk would take the current one past `packLimit`. A file
// at least half of whose bytes no pack holds yet is instead a new pack of
// its own, whole, whatever its size: it can be a link to the file's copy,
// and its list then needs that pack alone. Names each new pack by its
// table.
PackPlan planPacks(const std::vector<const std::vector<FileChunk>*>& files, KnownChunks& known,
                   uint64_t packLimit);

// A file's list from its planned places.
ChunkList makeChunkList(const std::vector<FileChunk>& chunks,
                        const std::vector<ChunkPlace>& places, const KnownChunks& known);
