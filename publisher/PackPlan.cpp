/*
 * Decides which chunks of a publish's big files are already in some pack and lays out new packs
 * for the rest, touching no files itself. Lists of kept publishes go into KnownChunks first
 * through addKnownList; planPacks then looks up or places each chunk and records it there, so
 * later files find what earlier ones added. makeChunkList turns a file's places into its list. It
 * must run after planPacks has returned, because new packs have an empty name in the shared table
 * until then.
 */
#include "PackPlan.h"

#include <stdint.h>

#include <algorithm>
#include <map>

#include "Digest.h"

// Pack numbers in a list count from that list's own start, so they are translated to indexes in
// known.packs; a name seen before keeps its index.
void addKnownList(KnownChunks& known, const ChunkList& list) {
    std::vector<uint32_t> packIndex;
    for (const std::string& name : list.packs) {
        auto found = std::find(known.packs.begin(), known.packs.end(), name);
        packIndex.push_back((uint32_t)(found - known.packs.begin()));
        if (found == known.packs.end()) {
            known.packs.push_back(name);
        }
    }
    for (const ListedChunk& chunk : list.chunks) {
        // insert leaves an existing entry alone, so a chunk held by several packs keeps the place
        // learned first.
        known.places.insert({sha256Key(chunk.sha256), {packIndex[chunk.pack], chunk.packOffset}});
    }
}

std::string packNameOf(const std::vector<FileChunk>& table) {
    std::vector<unsigned char> bytes(table.size() * 36);
    for (size_t i = 0; i < table.size(); i++) {
        unsigned char* entry = &bytes[i * 36];
        memcpy(entry, table[i].sha256, 32);
        // The size goes in lowest byte first on any machine: 65537 becomes 01 00 01 00.
        for (int k = 0; k < 4; k++) {
            entry[32 + k] = (unsigned char)(table[i].size >> (8 * k));
        }
    }
    Digest sha256;
    if (!digestBegin(sha256, DigestSha256) || !digestAdd(sha256, bytes.data(), bytes.size())) {
        return "";
    }
    return digestFinishHex(sha256);
}

static void appendToPack(NewPack& pack, size_t file, uint64_t fileOffset, const FileChunk& chunk) {
    pack.table.push_back(chunk);
    pack.size += chunk.size;
    // Chunks adjacent in the same file become one piece: 50 bytes at offset 100 followed by 30 at
    // 150 give one piece of 80 at 100.
    if (!pack.pieces.empty()) {
        PackPiece& last = pack.pieces.back();
        if (last.file == file && last.fileOffset + last.size == fileOffset) {
            last.size += chunk.size;
            return;
        }
    }
    pack.pieces.push_back({file, fileOffset, chunk.size});
}

// The returned reference lasts only until the next pack is begun, since plan.packs may then move.
static NewPack& beginPack(PackPlan& plan, KnownChunks& known) {
    plan.packs.push_back(NewPack());
    plan.packs.back().pack = (uint32_t)known.packs.size();
    known.packs.push_back("");
    return plan.packs.back();
}

static bool mostlyUnheld(const std::vector<FileChunk>& chunks, const KnownChunks& known) {
    uint64_t size = 0;
    uint64_t unheld = 0;
    for (const FileChunk& chunk : chunks) {
        size += chunk.size;
        if (!known.places.count(sha256Key(chunk.sha256))) {
            unheld += chunk.size;
        }
    }
    // Comparing with the remainder avoids doubling a size: of 100 bytes, 50 unheld qualify and 49
    // do not. An empty file never does.
    return size > 0 && unheld >= size - unheld;
}

// The file's own bytes as a pack; its list takes every chunk from there.
static void packWhole(PackPlan& plan, size_t file, const std::vector<FileChunk>& chunks,
                      KnownChunks& known) {
    NewPack& pack = beginPack(plan, known);
    pack.wholeFile = true;
    for (const FileChunk& chunk : chunks) {
        ChunkPlace place = {pack.pack, pack.size};
        known.places.insert({sha256Key(chunk.sha256), place});
        plan.places[file].push_back(place);
        pack.table.push_back(chunk);
        pack.size += chunk.size;
    }
    pack.pieces.push_back({file, 0, pack.size});
}

PackPlan planPacks(const std::vector<const std::vector<FileChunk>*>& files, KnownChunks& known,
                   uint64_t packLimit) {
    PackPlan plan;
    plan.places.resize(files.size());
    size_t open = SIZE_MAX;  // the pack that new chunks are appended to
    for (size_t file = 0; file < files.size(); file++) {
        if (mostlyUnheld(*files[file], known)) {
            packWhole(plan, file, *files[file], known);
            continue;
        }
        uint64_t fileOffset = 0;
        for (const FileChunk& chunk : *files[file]) {
            Sha256Key key = sha256Key(chunk.sha256);
            auto found = known.places.find(key);
            if (found == known.places.end()) {
                // With a limit of 100 and 70 bytes used, a chunk of 30 still fits and one of 40
                // begins a new pack. A chunk above the limit gets its own pack. `open` is an index
                // because packWhole may add packs in between.
                if (open == SIZE_MAX || plan.packs[open].size + chunk.size > packLimit) {
                    beginPack(plan, known);
                    open = plan.packs.size() - 1;
                }
                NewPack& pack = plan.packs[open];
                found = known.places.insert({key, {pack.pack, pack.size}}).first;
                appendToPack(pack, file, fileOffset, chunk);
            }
            plan.places[file].push_back(found->second);
            fileOffset += chunk.size;
        }
    }
    // Names depend on the finished tables, so they are set after the last append.
    for (const NewPack& pack : plan.packs) {
        known.packs[pack.pack] = packNameOf(pack.table);
    }
    return plan;
}

ChunkList makeChunkList(const std::vector<FileChunk>& chunks,
                        const std::vector<ChunkPlace>& places, const KnownChunks& known) {
    ChunkList list;
    std::map<uint32_t, uint32_t> listIndex;
    for (size_t i = 0; i < chunks.size(); i++) {
        // Pack numbers are given by first use: places in packs 7, 2, 7 list those two packs and
        // number the chunks 0, 1, 0.
        auto added = listIndex.insert({places[i].pack, (uint32_t)list.packs.size()});
        if (added.second) {
            list.packs.push_back(known.packs[places[i].pack]);
        }
        ListedChunk listed;
        memcpy(listed.sha256, chunks[i].sha256, 32);
        listed.size = chunks[i].size;
        listed.pack = added.first->second;
        listed.packOffset = places[i].offset;
        list.chunks.push_back(listed);
        list.fileSize += chunks[i].size;
    }
    return list;
}
