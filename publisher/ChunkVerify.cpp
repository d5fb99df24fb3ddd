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
#include "protocol/ServerLayout.h"


// Reads the list's chunks from their packs, the problem or "".
static std::string checkChunks(const fs::path& chunksDir, const ChunkList& list,
                               const std::string& md5) {
    std::map<uint32_t, std::ifstream> packs;
    Digest whole;
    Digest chunkDigest;
    if (!digestBegin(whole, DigestMd5)) {
        return "cannot start an MD5 digest";
    }
    for (size_t i = 0; i < list.chunks.size(); i++) {
        const ListedChunk& chunk = list.chunks[i];
        std::ifstream& pack = packs[chunk.pack];
        if (!pack.is_open()) {
            pack.open(packPath(chunksDir, list.packs[chunk.pack]), std::ios::binary);
        }
        unsigned char sha256[32];
        bool read = digestBegin(chunkDigest, DigestSha256) &&
                    readRange(pack, chunk.packOffset, chunk.size,
                              [&](const unsigned char* bytes, size_t count) {
                                  return digestAdd(chunkDigest, bytes, count) &&
                                         digestAdd(whole, bytes, count);
                              }) &&
                    digestFinish(chunkDigest, sha256);
        if (!read) {
            return "chunk " + std::to_string(i + 1) + " cannot be read from " +
                   chunkPackName(list.packs[chunk.pack]);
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

// The problem with the list a launcher fetches for `file`, or "".
static std::string checkListedFile(const fs::path& chunksDir, const ManifestFile& file,
                                   const PublishRecord* current) {
    std::string md5 = lowerDigest(file.md5);
    std::string name = chunkListName(md5) + " (client/" + printable(file.path) + "): ";
    std::error_code code;
    if (!fs::exists(listPath(chunksDir, md5), code)) {
        return current ? name + "missing" : "";
    }
    if (current && !std::count(current->lists.begin(), current->lists.end(), md5)) {
        return name + "not in the record of this publish";
    }
    ChunkList list;
    if (!readListFile(listPath(chunksDir, md5), list)) {
        return name + "not a valid chunk list";
    }
    if (list.fileSize != file.size) {
        return name + "lists " + std::to_string(list.fileSize) + " bytes, the manifest says " +
               std::to_string(file.size);
    }
    std::string problem = checkChunks(chunksDir, list, md5);
    return problem.empty() ? "" : name + problem;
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
        for (const ListedChunk& chunk : list.chunks) {
            uint64_t& end = needed[list.packs[chunk.pack]];
            end = std::max(end, chunk.packOffset + chunk.size);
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
    std::vector<std::string> fileProblems(big.size());
    forEachOnAllCores(big.size(), [&](size_t i) {
        fileProblems[i] = checkListedFile(chunksDir, *big[i], current);
    });
    for (const std::string& problem : fileProblems) {
        if (!problem.empty()) {
            problems.push_back(problem);
        }
    }
}
