/*
 * Builds a chunked download site in memory and puts it on the test server. publishChunks cuts the
 * files into chunks, stores each distinct chunk once in pack 0 (earlier files) or pack 1 (new
 * files), and writes a list for each new file under the MD5 of its bytes. publishCompressedChunks
 * starts from that site and adds pack 2 and a second kind of list. A chunk's pack number is an
 * index into both packs and packNames, so the two must grow in the same order. serveChunks then
 * offers everything under the paths that the target functions return.
 */
#include "ChunkedSite.h"

#include <string.h>

#include <zstd.h>

#include "GameServer.h"
#include "net/BcryptHash.h"
#include "protocol/Chunker.h"

namespace {

std::string hex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Where each distinct chunk lies, by its SHA-256 as raw bytes.
typedef std::map<std::string, std::pair<uint32_t, uint64_t>> PackedChunks;

// Cuts the bytes and appends the chunks the packs lack to pack `pack`;
// returns the file's chunks with their places.
std::vector<ListedChunk> packFile(const std::string& bytes, uint32_t pack, std::string& packBytes,
                                  PackedChunks& packed) {
    std::vector<ListedChunk> chunks;
    size_t at = 0;
    for (uint32_t size : chunkSizes((const unsigned char*)bytes.data(), bytes.size())) {
        ListedChunk chunk;
        chunk.size = size;
        sha256Of(bytes.data() + at, size, chunk.sha256);
        std::string key((const char*)chunk.sha256, 32);
        auto known = packed.find(key);
        // A chunk seen before, in this file or an earlier one, keeps its first place and adds no
        // bytes. The offset is read before the append, so it is where the chunk starts. Chunks A
        // (100 bytes), B (200), A in an empty pack get the offsets 0, 100 and 0, and the pack ends
        // at 300 bytes.
        if (known == packed.end()) {
            known = packed.emplace(key, std::make_pair(pack, (uint64_t)packBytes.size())).first;
            packBytes.append(bytes, at, size);
        }
        chunk.pack = known->second.first;
        chunk.packOffset = known->second.second;
        // Raw chunks take as many bytes in the pack as in the file.
        chunk.stored = size;
        chunks.push_back(chunk);
        at += size;
    }
    return chunks;
}

void addPackName(ChunkedSite& site, const std::string& pack) {
    unsigned char digest[32];
    // The name is the hash of the whole pack, so a pack must be complete before it is named.
    sha256Of(pack.data(), pack.size(), digest);
    site.packNames.push_back(hex(digest, 32));
}

// The chunk as the compressed list names it: a chunk this publish adds
// (pack 1) in pack 2 when it compresses by 5 % or more (appended there the
// first time), else where it lies raw.
ListedChunk compressedChunk(const ChunkedSite& site, const ListedChunk& raw,
                            std::string& pack, std::map<std::string, ListedChunk>& done) {
    std::string key((const char*)raw.sha256, 32);
    // The first decision for a chunk holds for all files, whether it was compressed or left raw,
    // so repeats share one place and nothing is appended twice.
    auto known = done.find(key);
    if (known != done.end()) {
        return known->second;
    }
    // The bound is the largest frame zstd can make from this many bytes, so compression cannot run
    // out of room. Only the part really used is appended below.
    std::string frame(ZSTD_compressBound(raw.size), '\0');
    const char* bytes = site.packs[raw.pack].data() + raw.packOffset;
    size_t made = ZSTD_compress(&frame[0], frame.size(), bytes, raw.size, 3);
    ListedChunk chunk = raw;
    // Chunks in pack 0 stay there however well they would compress. For a 1000-byte chunk in pack
    // 1, a frame of 900 bytes goes to pack 2 and one of 960 does not.
    if (raw.pack == 1 && !ZSTD_isError(made) && made <= raw.size * 0.95) {
        chunk.pack = 2;
        chunk.packOffset = pack.size();
        // Only stored changes to the frame's length; size remains the chunk's length in the file.
        chunk.stored = (uint32_t)made;
        pack.append(frame, 0, made);
    }
    done.emplace(key, chunk);
    return chunk;
}

}  // namespace

ChunkedSite publishCompressedChunks(const std::vector<std::string>& earlier,
                                    const std::vector<std::string>& files) {
    // The raw site stays whole: pack 1 keeps its copy of the chunks that pack 2 holds compressed,
    // so the raw lists remain usable beside the new ones.
    ChunkedSite site = publishChunks(earlier, files);
    std::string pack;
    std::map<std::string, ListedChunk> done;
    std::vector<ChunkList> lists;
    for (const std::string& bytes : files) {
        ChunkList list = chunkListOf(site, bytes);
        for (ListedChunk& chunk : list.chunks) {
            chunk = compressedChunk(site, chunk, pack, done);
        }
        lists.push_back(list);
    }
    site.packs.push_back(pack);
    addPackName(site, pack);
    // The lists wait for this second loop because they carry the name of pack 2, which is known
    // only once the last file has added its chunks.
    for (size_t i = 0; i < files.size(); i++) {
        lists[i].packs = site.packNames;
        std::string bytes;
        formatCompressedChunkList(lists[i], bytes);
        site.compressedLists[md5Hex(files[i])] = bytes;
    }
    return site;
}

ChunkedSite publishChunks(const std::vector<std::string>& earlier,
                          const std::vector<std::string>& files) {
    ChunkedSite site;
    // Both packs exist from the start, so the numbers 0 and 1 hold even when there are no earlier
    // files.
    site.packs.resize(2);
    PackedChunks packed;
    for (const std::string& bytes : earlier) {
        // Earlier files go first, so that chunks they share with the new files are found in pack 0
        // and not stored again in pack 1. Their places are dropped, as they get no list.
        packFile(bytes, 0, site.packs[0], packed);
    }
    std::vector<std::vector<ListedChunk>> fileChunks;
    for (const std::string& bytes : files) {
        fileChunks.push_back(packFile(bytes, 1, site.packs[1], packed));
    }
    for (const std::string& pack : site.packs) {
        addPackName(site, pack);
    }
    for (size_t i = 0; i < files.size(); i++) {
        ChunkList list;
        list.fileSize = files[i].size();
        // Each list names both packs, even one it does not use, so the pack numbers in its chunks
        // need no translation.
        list.packs = site.packNames;
        list.chunks = fileChunks[i];
        std::string bytes;
        formatChunkList(list, bytes);
        site.lists[md5Hex(files[i])] = bytes;
    }
    return site;
}

std::string packTarget(const ChunkedSite& site, size_t pack) {
    return "/chunks/packs/" + site.packNames[pack] + ".pack";
}

std::string listTarget(const std::string& fileBytes) {
    return "/chunks/lists/" + md5Hex(fileBytes) + ".bin";
}

std::string compressedListTarget(const std::string& fileBytes) {
    return "/chunks/lists/" + md5Hex(fileBytes) + ".z.bin";
}

void serveChunks(TestHttpServer& server, const ChunkedSite& site) {
    for (size_t i = 0; i < site.packs.size(); i++) {
        server.setResource(packTarget(site, i), site.packs[i]);
    }
    for (const auto& list : site.lists) {
        server.setResource("/chunks/lists/" + list.first + ".bin", list.second);
    }
    // A site from publishChunks has no compressed lists, so this loop adds nothing for it.
    for (const auto& list : site.compressedLists) {
        server.setResource("/chunks/lists/" + list.first + ".z.bin", list.second);
    }
}

ChunkList chunkListOf(const ChunkedSite& site, const std::string& fileBytes) {
    ChunkList list;
    // The list is found by the file's content. at throws for bytes that were not among the
    // published new files, which includes the earlier ones.
    const std::string& bytes = site.lists.at(md5Hex(fileBytes));
    parseChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
    return list;
}

ChunkList compressedListOf(const ChunkedSite& site, const std::string& fileBytes) {
    ChunkList list;
    const std::string& bytes = site.compressedLists.at(md5Hex(fileBytes));
    parseCompressedChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
    return list;
}

std::string textBytes(size_t size, uint32_t seed) {
    std::string bytes = patternBytes(size, seed);
    for (char& c : bytes) {
        // Keeps the low four bits and maps them to the letters a to p, so 0x3F becomes 'p'. With
        // only 16 different letters, four bits can hold each byte, which leaves a compressor
        // plenty to save.
        c = (char)('a' + ((unsigned char)c & 15));
    }
    return bytes;
}

std::string patchBytes(const std::string& old, int regions, size_t regionBytes,
                       size_t insertAt, size_t insertBytes, uint32_t seed) {
    std::string bytes = old;
    for (int i = 0; i < regions; i++) {
        // Spreads the regions evenly: in 1000 bytes, three regions start at 250, 500 and 750. Each
        // one replaces as many bytes as it writes, so the length stays the same as long as the
        // region ends within the data.
        size_t at = bytes.size() / (regions + 1) * (i + 1);
        bytes.replace(at, regionBytes, patternBytes(regionBytes, seed + i));
    }
    // The insertion comes last, so it shifts the bytes behind it without moving the places
    // computed above. insertAt may be at most the length, or insert throws. The seed follows those
    // of the regions, so no two pieces share one.
    bytes.insert(insertAt, patternBytes(insertBytes, seed + regions));
    return bytes;
}
