#include "ChunkCompress.h"

#include <string.h>

#include <fstream>
#include <map>

#include "Digest.h"
#include "PackFiles.h"
#include "Utf8.h"
#include "WorkerPool.h"
#include "ZstdFrames.h"

// Raw bytes of chunks per compressed pack, and so per job: big enough for
// few packs, small enough to spread a big file over the cores.
static const uint64_t compressedPieceBytes = 64ull * 1024 * 1024;

void addKnownCompressedList(CompressedChunks& known, const ChunkList& list) {
    std::vector<uint32_t> packIndex;
    for (const std::string& name : list.packs) {
        uint32_t index = (uint32_t)known.packs.size();
        for (uint32_t i = 0; i < known.packs.size(); i++) {
            if (known.packs[i] == name) {
                index = i;
            }
        }
        if (index == known.packs.size()) {
            known.packs.push_back(name);
        }
        packIndex.push_back(index);
    }
    for (const ListedChunk& chunk : list.chunks) {
        CompressedPlace place = {packIndex[chunk.pack], chunk.packOffset, chunk.stored};
        known.places.insert({sha256Key(chunk.sha256), place});
    }
}

namespace {

// A chunk to compress: where its bytes are, and what became of it.
struct Pending {
    size_t file;
    uint64_t fileOffset;
    const ListedChunk* chunk;
    uint64_t packOffset = 0;
    uint32_t stored = 0;
};

struct Piece {
    size_t first;  // range of Pending
    size_t end;
    uint64_t packSize = 0;
    std::string error;
};

}  // namespace

static void putU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

static std::string compressedPackName(const std::vector<Pending>& pending, const Piece& piece) {
    std::string table = "zstd";
    for (size_t p = piece.first; p < piece.end; p++) {
        if (pending[p].stored < pending[p].chunk->size) {
            table.append((const char*)pending[p].chunk->sha256, 32);
            putU32(table, pending[p].chunk->size);
            putU32(table, pending[p].stored);
        }
    }
    Digest sha256;
    if (!digestBegin(sha256, DigestSha256) || !digestAdd(sha256, table.data(), table.size())) {
        return "";
    }
    return digestFinishHex(sha256);
}

// Compresses the piece's chunks, appending those worth it to its pack.
static void compressPiece(const std::vector<CompressTarget>& files, std::vector<Pending>& pending,
                          Piece& piece, int level, const fs::path& packPath) {
    std::ofstream out;
    std::ifstream in;
    size_t openFile = SIZE_MAX;
    std::vector<unsigned char> raw;
    std::string frame;
    ZstdCompressor compressor;
    for (size_t p = piece.first; p < piece.end; p++) {
        Pending& chunk = pending[p];
        if (chunk.file != openFile) {
            in.close();
            in.open(files[chunk.file].copy, std::ios::binary);
            openFile = chunk.file;
        }
        raw.clear();
        bool read = in && readRange(in, chunk.fileOffset, chunk.chunk->size,
                                    [&](const unsigned char* bytes, size_t count) {
                                        raw.insert(raw.end(), bytes, bytes + count);
                                        return true;
                                    });
        if (!read || !compressFrame(compressor, raw.data(), raw.size(), level, frame)) {
            piece.error = printable(shownPath(files[chunk.file].copy)) +
                          (read ? ": zstd cannot compress a chunk" : ": cannot read a chunk");
            return;
        }
        chunk.stored = chunk.chunk->size;
        if (!savesEnough(frame.size(), chunk.chunk->size)) {
            continue;
        }
        if (!out.is_open()) {
            out.open(packPath, std::ios::binary | std::ios::trunc);
        }
        out.write(frame.data(), (std::streamsize)frame.size());
        chunk.packOffset = piece.packSize;
        chunk.stored = (uint32_t)frame.size();
        piece.packSize += frame.size();
    }
    if (out.is_open()) {
        out.close();
        if (!out) {
            piece.error = printable(shownPath(packPath)) + ": cannot write";
        }
    }
}

// Whether the list's chunks are one pack from its start, back to back: a
// file published whole as a pack of its own. A launcher that lacks most of
// such a file takes its compressed object instead, so its chunks stay raw
// there and are not compressed a second time beside the object.
static bool isWholeFilePack(const ChunkList& list) {
    uint64_t offset = 0;
    for (const ListedChunk& chunk : list.chunks) {
        if (chunk.pack != 0 || chunk.packOffset != offset) {
            return false;
        }
        offset += chunk.size;
    }
    return list.packs.size() == 1;
}

// The chunks no known list places, each once, in file order; none of a
// file published whole.
static std::vector<Pending> pendingChunks(const std::vector<CompressTarget>& files,
                                          const CompressedChunks& known) {
    std::vector<Pending> pending;
    std::unordered_map<Sha256Key, bool, Sha256KeyHash> seen;
    for (size_t f = 0; f < files.size(); f++) {
        if (isWholeFilePack(*files[f].list)) {
            continue;
        }
        uint64_t offset = 0;
        for (const ListedChunk& chunk : files[f].list->chunks) {
            Sha256Key key = sha256Key(chunk.sha256);
            if (!known.places.count(key) && seen.insert({key, true}).second) {
                Pending add;
                add.file = f;
                add.fileOffset = offset;
                add.chunk = &chunk;
                pending.push_back(add);
            }
            offset += chunk.size;
        }
    }
    return pending;
}

static std::vector<Piece> cutPieces(const std::vector<Pending>& pending) {
    std::vector<Piece> pieces;
    uint64_t bytes = 0;
    for (size_t p = 0; p < pending.size(); p++) {
        if (pieces.empty() || bytes + pending[p].chunk->size > compressedPieceBytes) {
            Piece piece;
            piece.first = p;
            pieces.push_back(piece);
            bytes = 0;
        }
        pieces.back().end = p + 1;
        bytes += pending[p].chunk->size;
    }
    return pieces;
}

// The file's list with each chunk where `known` puts it compressed, or
// where its plain list puts it raw.
static ChunkList compressedList(const ChunkList& plain, const CompressedChunks& known) {
    ChunkList list;
    list.fileSize = plain.fileSize;
    std::map<std::string, uint32_t> packIndex;
    for (const ListedChunk& chunk : plain.chunks) {
        auto place = known.places.find(sha256Key(chunk.sha256));
        ListedChunk listed = chunk;
        std::string pack = plain.packs[chunk.pack];
        listed.stored = chunk.size;
        if (place != known.places.end() && place->second.stored < chunk.size) {
            pack = known.packs[place->second.pack];
            listed.packOffset = place->second.offset;
            listed.stored = place->second.stored;
        }
        auto added = packIndex.insert({pack, (uint32_t)list.packs.size()});
        if (added.second) {
            list.packs.push_back(pack);
        }
        listed.pack = added.first->second;
        list.chunks.push_back(listed);
    }
    return list;
}

bool compressChunkLists(const std::vector<CompressTarget>& files, CompressedChunks& known,
                        int level, const fs::path& staging,
                        std::vector<NewCompressedPack>& packs, std::vector<ChunkList>& lists,
                        std::vector<std::string>& errors) {
    std::vector<Pending> pending = pendingChunks(files, known);
    std::vector<Piece> pieces = cutPieces(pending);
    auto piecePath = [&](size_t k) { return staging / ("zpack-" + std::to_string(k)); };
    forEachOnAllCores(pieces.size(), [&](size_t k) {
        compressPiece(files, pending, pieces[k], level, piecePath(k));
    });
    for (size_t k = 0; k < pieces.size(); k++) {
        const Piece& piece = pieces[k];
        if (!piece.error.empty()) {
            errors.push_back(piece.error);
            continue;
        }
        uint32_t packIndex = (uint32_t)known.packs.size();
        if (piece.packSize > 0) {
            NewCompressedPack pack;
            pack.staged = piecePath(k);
            pack.name = compressedPackName(pending, piece);
            pack.size = piece.packSize;
            if (pack.name.empty()) {
                errors.push_back("a new compressed pack: SHA-256 digest failed");
                continue;
            }
            known.packs.push_back(pack.name);
            packs.push_back(pack);
        }
        for (size_t p = piece.first; p < piece.end; p++) {
            CompressedPlace place = {packIndex, pending[p].packOffset, pending[p].stored};
            known.places.insert({sha256Key(pending[p].chunk->sha256), place});
        }
    }
    if (!errors.empty()) {
        return false;
    }
    for (const CompressTarget& file : files) {
        lists.push_back(compressedList(*file.list, known));
    }
    return true;
}
