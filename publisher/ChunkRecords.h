// The chunks/ folder of a published tree:
//   chunks/packs/<sha256>.pack    immutable packs of chunks
//   chunks/lists/<md5>.bin        the chunk list of the file with that MD5
//   chunks/lists/<md5>.z.bin      its compressed list (ChunkCompress)
//   chunks/publishes/<version>.txt what one publish uses, one line each:
//     "sequence\t<n>"  its place among the publishes (1, 2, ...)
//     "list\t<md5>"    a list of its manifest's files
//     "pack\t<name>"   a pack that those lists use
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "FileOps.h"
#include "protocol/ChunkList.h"

struct PublishRecord {
    int32_t version = 0;
    uint64_t sequence = 0;
    std::vector<std::string> lists;  // MD5s, lower case
    std::vector<std::string> packs;
};

// Lists are named by the lower-case digest, whatever case a manifest uses.
std::string lowerDigest(const std::string& md5);

fs::path packPath(const fs::path& chunksDir, const std::string& name);
fs::path listPath(const fs::path& chunksDir, const std::string& md5);
fs::path compressedListPath(const fs::path& chunksDir, const std::string& md5);
fs::path recordPath(const fs::path& chunksDir, int32_t version);

std::string formatRecord(const PublishRecord& record);
// Strict: every line known, names well formed, a sequence above 0.
bool parseRecord(const std::string& text, PublishRecord& record);

struct RecordSet {
    std::vector<PublishRecord> records;  // newest (highest sequence) first
    std::vector<std::string> problems;   // records that cannot be read
};

RecordSet readRecords(const fs::path& chunksDir);

// Reads and checks a list file as a launcher does. False when it is missing,
// too large, malformed or not cut as the chunker cuts.
bool readListFile(const fs::path& path, ChunkList& list);
// The same for a compressed list.
bool readCompressedListFile(const fs::path& path, ChunkList& list);

// Whether a publish uses the compressed list of the file with `md5`: a
// record names the packs of the compressed lists its publish made or kept,
// and a publish made without compressing names none of its own.
bool usesCompressedList(const fs::path& chunksDir, const PublishRecord& record,
                        const std::string& md5);

struct Removal {
    size_t records = 0;
    size_t lists = 0;
    size_t packs = 0;
    std::vector<std::string> failures;
};

// Keeps the newest `kept` records and removes the others, then every pack
// and list (plain or compressed) that no kept record uses. Removes nothing when any record
// cannot be read: what it uses is unknown.
Removal removeUnusedChunks(const fs::path& chunksDir, size_t kept);
