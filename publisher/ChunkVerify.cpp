#include "ChunkVerify.h"

#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "ChunkRecords.h"
#include "Digest.h"
#include "FileChunks.h"
#include "PackFiles.h"
#include "Utf8.h"
#include "WorkerPool.h"
#include "ZstdFrames.h"
#include "protocol/ServerLayout.h"

// Reads the list's chunks from their packs (decompressing those stored
// compressed), the problem or "".
static std::string checkChunks(const fs::path& chunksDir, const ChunkList& list,
                               const std::string& md5) {
    std::map<uint32_t, std::ifstream> packs;
    Digest whole;
    Digest chunkDigest;
    if (!digestBegin(whole, DigestMd5)) {
        return "cannot start an MD5 digest";
    }
    std::vector<unsigned char> stored;
    std::vector<unsigned char> raw;
    for (size_t i = 0; i < list.chunks.size(); i++) {
        const ListedChunk& chunk = list.chunks[i];
        std::ifstream& pack = packs[chunk.pack];
        if (!pack.is_open()) {
            pack.open(packPath(chunksDir, list.packs[chunk.pack]), std::ios::binary);
        }
        stored.clear();
        if (!readRange(pack, chunk.packOffset, chunk.stored,
                       [&](const unsigned char* bytes, size_t count) {
                           stored.insert(stored.end(), bytes, bytes + count);
                           return true;
                       })) {
            return "chunk " + std::to_string(i + 1) + " cannot be read from " +
                   chunkPackName(list.packs[chunk.pack]);
        }
        bool compressed = chunk.stored < chunk.size;
        if (compressed && !decompressFrame(stored.data(), stored.size(), chunk.size, raw)) {
            return "chunk " + std::to_string(i + 1) + " in " +
                   chunkPackName(list.packs[chunk.pack]) + " does not decompress to its " +
                   std::to_string(chunk.size) + " bytes";
        }
        const std::vector<unsigned char>& bytes = compressed ? raw : stored;
        unsigned char sha256[32];
        bool read = digestBegin(chunkDigest, DigestSha256) &&
                    digestAdd(chunkDigest, bytes.data(), bytes.size()) &&
                    digestAdd(whole, bytes.data(), bytes.size()) &&
                    digestFinish(chunkDigest, sha256);
        if (!read) {
            return "SHA-256 digest failed";
        }
        if (memcmp(sha256, chunk.sha256, 32) != 0) {
            return "chunk " + std::to_string(i + 1) + " in " + chunkPackName(list.packs[chunk.pack]) +
                   " does not match its SHA-256";
        }
    }
    std::string digest = digestFinishHex(whole);
    if (digest != md5) {
        return "the chunks give MD5 " + digest + ", the manifest says " + md5;
    }
    return "";
}

// The problem with the list a launcher fetches for `file`, or "": the
// plain list, or with `compressed` the compressed one.
static std::string checkListedFile(const fs::path& chunksDir, const ManifestFile& file,
                                   const PublishRecord* current, bool compressed) {
    std::string md5 = lowerDigest(file.md5);
    fs::path path = compressed ? compressedListPath(chunksDir, md5) : listPath(chunksDir, md5);
    std::string shownList = compressed ? "chunks/lists/" + md5 + ".z.bin" : chunkListName(md5);
    std::string name = shownList + " (client/" + printable(file.path) + "): ";
    std::error_code code;
    if (!fs::exists(path, code)) {
        // The zstd-chunks line promises a compressed list for every list.
        return current || (compressed && fs::exists(listPath(chunksDir, md5), code))
                   ? name + "missing"
                   : "";
    }
    if (current && !std::count(current->lists.begin(), current->lists.end(), md5)) {
        return name + "not in the record of this publish";
    }
    ChunkList list;
    if (!(compressed ? readCompressedListFile(path, list) : readListFile(path, list))) {
        return name + "not a valid chunk list";
    }
    if (list.fileSize != file.size) {
        return name + "lists " + std::to_string(list.fileSize) + " bytes, the manifest says " +
               std::to_string(file.size);
    }
    std::string problem = checkChunks(chunksDir, list, md5);
    return problem.empty() ? "" : name + problem;
}

// How far into each pack the list's chunks reach.
static void addNeeded(const ChunkList& list, std::map<std::string, uint64_t>& needed) {
    for (const ListedChunk& chunk : list.chunks) {
        uint64_t& end = needed[list.packs[chunk.pack]];
        end = std::max(end, chunk.packOffset + chunk.stored);
    }
}

// Whether every list and pack a record uses is there, and the packs long
// enough for the chunks listed in them.
static void checkRecord(const fs::path& chunksDir, const PublishRecord& record,
                        std::set<std::string>& reported, std::vector<std::string>& problems) {
    std::string by = " (publish " + std::to_string(record.version) + ")";
    std::map<std::string, uint64_t> needed;
    for (const std::string& md5 : record.lists) {
        ChunkList list;
        if (!readListFile(listPath(chunksDir, md5), list)) {
            if (reported.insert(chunkListName(md5)).second) {
                problems.push_back(chunkListName(md5) + ": missing or not a valid chunk list" + by);
            }
            continue;
        }
        addNeeded(list, needed);
        // Only a publish that compressed uses a compressed list; the
        // manifest's own are checked chunk by chunk.
        if (usesCompressedList(chunksDir, record, md5) &&
            readCompressedListFile(compressedListPath(chunksDir, md5), list)) {
            addNeeded(list, needed);
        }
    }
    for (const auto& pack : needed) {
        if (!std::count(record.packs.begin(), record.packs.end(), pack.first)) {
            problems.push_back("chunks/publishes/" + std::to_string(record.version) +
                               ".txt: does not name " + chunkPackName(pack.first) +
                               ", which its lists use");
        }
    }
    for (const std::string& name : record.packs) {
        std::error_code code;
        uint64_t size = fs::file_size(packPath(chunksDir, name), code);
        std::string problem = code ? "missing" : size < needed[name] ? "shorter than its chunks" : "";
        if (!problem.empty() && reported.insert(chunkPackName(name)).second) {
            problems.push_back(chunkPackName(name) + ": " + problem + by);
        }
    }
}

void verifyChunks(const fs::path& root, const ParsedManifest& manifest,
                  std::vector<std::string>& problems) {
    fs::path chunksDir = root / "chunks";
    RecordSet set = readRecords(chunksDir);
    problems.insert(problems.end(), set.problems.begin(), set.problems.end());
    const PublishRecord* current = nullptr;
    std::set<std::string> reported;
    for (const PublishRecord& record : set.records) {
        if (!current && manifest.hasVersion && record.version == manifest.version) {
            current = &record;
        }
        checkRecord(chunksDir, record, reported, problems);
    }

    std::vector<const ManifestFile*> big;
    std::set<std::string> seen;
    for (const ManifestFile& file : manifest.files) {
        if (file.size >= chunkedFileMinSize && seen.insert(lowerDigest(file.md5)).second) {
            big.push_back(&file);
        }
    }
    // Per file its plain list's problem, then its compressed list's.
    std::vector<std::string> fileProblems(2 * big.size());
    forEachOnAllCores(big.size(), [&](size_t i) {
        fileProblems[2 * i] = checkListedFile(chunksDir, *big[i], current, false);
        if (manifest.hasZstdChunks) {
            fileProblems[2 * i + 1] = checkListedFile(chunksDir, *big[i], current, true);
        }
    });
    for (const std::string& problem : fileProblems) {
        if (!problem.empty()) {
            problems.push_back(problem);
        }
    }
}
