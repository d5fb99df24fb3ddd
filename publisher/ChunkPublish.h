// Publishing big files in chunks beside client/: the steps that publish()
// takes around its copies. Launchers that know chunks fetch a changed
// file's list and only the chunks they lack; others never look at chunks/.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChunkCompress.h"
#include "ChunkRecords.h"
#include "FileChunks.h"
#include "ManifestText.h"
#include "PackPlan.h"
#include "PublishPlan.h"

struct ChunkPublish {
    bool enabled = false;
    fs::path chunksDir;
    int32_t version = 0;
    size_t keep = 3;
    PublishRecord record;  // this publish's
    KnownChunks known;     // chunks of the kept publishes
    std::map<std::string, ChunkList> keptLists;  // by MD5
    // Per plan file: a cutter while it is cut during its copy, then its chunks.
    std::vector<std::unique_ptr<ChunkCutter>> cutters;
    std::vector<std::vector<FileChunk>> chunks;
    // Written into the staging folder, moved into chunks/ before the manifest.
    std::vector<std::pair<fs::path, fs::path>> staged;  // from, to
    size_t bigFiles = 0;
    size_t newLists = 0;
    size_t newPacks = 0;
    uint64_t newPackBytes = 0;
    uint64_t linkedPackBytes = 0;  // of those, packs that are links to copies
    // Compressed lists beside the plain ones (--no-compress: none).
    bool compress = false;
    int level = 3;
    CompressedChunks knownCompressed;
    std::map<std::string, ChunkList> keptCompressedLists;  // by MD5
    size_t newCompressedLists = 0;
    size_t newCompressedPacks = 0;
    uint64_t compressedPackBytes = 0;
};

// Reads what the kept publishes hold and picks the big files to cut while
// they are copied: all but those published before at the same path and
// size, whose digest will most likely find their list again.
void beginChunks(const PublishPlan& plan, const PublishOptions& options, ChunkPublish& chunks,
                 std::vector<std::string>& notes);

// What sees plan file `file` while it is copied: its cutter, or nothing.
BlockObserver chunkObserver(ChunkPublish& chunks, size_t file);

// After the copies: cuts the big files that have no list yet and were not
// cut on the way, and writes the new packs, lists (compressed ones too) and
// this publish's record into `staging`.
bool stageChunks(ChunkPublish& chunks, const std::vector<ManifestFile>& listed,
                 const std::vector<fs::path>& copies, const fs::path& staging,
                 std::vector<std::string>& errors);

// Whether the manifest gets the zstd-chunks line: every list of this
// publish has its compressed list.
bool hasCompressedLists(const ChunkPublish& chunks);

// Moves what stageChunks wrote into chunks/; before the manifest.
bool placeChunks(const ChunkPublish& chunks, std::vector<std::string>& errors);

// After the manifest: removes the publishes beyond the kept ones and what
// only they used. Returns the summary line.
std::string finishChunks(const ChunkPublish& chunks, std::vector<std::string>& failures);
