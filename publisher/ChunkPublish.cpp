/*
 * Cuts the big files of a publish into chunks, stores new chunks in packs, and writes a list per
 * distinct file content that says where its chunks lie. The steps share one ChunkPublish and run
 * in order: beginChunks loads what kept publishes hold, chunkObserver feeds the cutters during the
 * copy, stageChunks writes into the staging folder and queues moves, placeChunks carries them out,
 * and finishChunks cleans up. Each step relies on fields the earlier ones filled. The queue puts
 * whatever is named ahead of whatever names it, so packs come before their lists and the record
 * comes last.
 */
#include "ChunkPublish.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "PackFiles.h"
#include "Utf8.h"
#include "WorkerPool.h"
#include "protocol/ServerLayout.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

// Whether every pack of the list is there and long enough for its chunks.
static bool packsHold(const fs::path& chunksDir, const ChunkList& list) {
    // The bytes each pack must have: the furthest end of a listed chunk. Chunks at offset 0 with
    // 100 bytes and at 100 with 50 bytes need a pack of 150. chunk.pack is an index into
    // list.packs and must be below its size.
    std::vector<uint64_t> needed(list.packs.size(), 0);
    for (const ListedChunk& chunk : list.chunks) {
        needed[chunk.pack] = std::max(needed[chunk.pack], chunk.packOffset + chunk.stored);
    }
    for (size_t i = 0; i < list.packs.size(); i++) {
        std::error_code code;
        uint64_t size = fs::file_size(packPath(chunksDir, list.packs[i]), code);
        // A missing pack sets code. A pack longer than needed is fine, since other lists may use
        // the rest of it.
        if (code || size < needed[i]) {
            return false;
        }
    }
    return true;
}

// Takes in the list of an earlier publish, but only if its packs are whole, so that new lists do
// not point into a missing or short pack. A list that fails is passed over without a message; a
// file with that MD5 is then cut and listed again.
static void learnList(ChunkPublish& chunks, const std::string& md5) {
    // Several kept publishes may name the same list; it is loaded once.
    if (chunks.keptLists.count(md5)) {
        return;
    }
    ChunkList list;
    if (!readListFile(listPath(chunks.chunksDir, md5), list) ||
        !packsHold(chunks.chunksDir, list)) {
        return;
    }
    addKnownList(chunks.known, list);
    chunks.keptLists[md5] = list;
    ChunkList compressed;
    // A compressed list counts only beside its plain one and for the same file size. When it is
    // left out here, stageCompressedLists makes a new one.
    if (chunks.compress &&
        readCompressedListFile(compressedListPath(chunks.chunksDir, md5), compressed) &&
        compressed.fileSize == list.fileSize && packsHold(chunks.chunksDir, compressed)) {
        addKnownCompressedList(chunks.knownCompressed, compressed);
        chunks.keptCompressedLists[md5] = compressed;
    }
}

void beginChunks(const PublishPlan& plan, const PublishOptions& options, ChunkPublish& chunks,
                 std::vector<std::string>& notes) {
    chunks.enabled = options.chunks;
    chunks.chunksDir = plan.outDir / "chunks";
    chunks.version = plan.version;
    chunks.keep = (size_t)options.keep;
    // One slot per plan file even when chunks are off, because chunkObserver indexes cutters
    // without asking whether they are enabled.
    chunks.cutters.resize(plan.files.size());
    chunks.chunks.resize(plan.files.size());
    chunks.compress = options.compress;
    chunks.level = options.zstdLevel;
    // chunksDir and version are set before this return since finishChunks needs them to remove a
    // record when chunks are off.
    if (!chunks.enabled) {
        return;
    }
    RecordSet set = readRecords(chunks.chunksDir);
    // Only a note here, as the publish can go on without that record. removeUnusedChunks is
    // stricter and then removes nothing.
    for (const std::string& problem : set.problems) {
        notes.push_back(problem + "; chunks it names are not reused");
    }
    chunks.record.version = plan.version;
    // readRecords sorts the newest first, so records[0] has the highest sequence: after 7, 6 and 4
    // this publish gets 8. A record of the same version still counts here, although the loop below
    // skips it.
    chunks.record.sequence = set.records.empty() ? 1 : set.records[0].sequence + 1;
    // The publishes that stay beside this one; one of the same version is
    // replaced by it.
    size_t kept = 0;
    for (const PublishRecord& record : set.records) {
        if (record.version == plan.version) {
            continue;
        }
        // With keep at 3, the records seen with kept at 0, 1 and 2 are learned and the next one
        // ends the loop. With keep at 0 none is learned.
        if (kept++ == chunks.keep) {
            break;
        }
        for (const std::string& md5 : record.lists) {
            learnList(chunks, md5);
        }
    }

    // The manifest already in the output folder tells which size and MD5 each path had last time.
    // If it cannot be opened, text is empty.
    std::ifstream in(plan.outDir / manifestName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, ManifestFile> published;
    for (const ManifestFile& file : parseManifestText(text).files) {
        published[file.path] = file;
    }
    for (size_t i = 0; i < plan.files.size(); i++) {
        if (plan.files[i].size < chunkedFileMinSize) {
            continue;
        }
        auto before = published.find(plan.files[i].path);
        // Same path, same size and a kept list: probably the same file, so cutting it during the
        // copy would be wasted work. A wrong guess costs only time, because chunkFreshFiles cuts
        // the copy afterwards if the new MD5 has no list. The digest is lowered since keptLists
        // has lower-case keys.
        bool listedBefore = before != published.end() &&
                            before->second.size == plan.files[i].size &&
                            chunks.keptLists.count(lowerDigest(before->second.md5));
        if (!listedBefore) {
            chunks.cutters[i].reset(new ChunkCutter());
        }
    }
}

BlockObserver chunkObserver(ChunkPublish& chunks, size_t file) {
    // The observer borrows the cutter and chunks.cutters keeps owning it. It must not be called
    // once chunkFreshFiles has reset that slot, so all copies have to be done before stageChunks.
    ChunkCutter* cutter = chunks.cutters[file].get();
    if (!cutter) {
        return BlockObserver();
    }
    return [cutter](const unsigned char* bytes, size_t count) {
        return cutterAdd(*cutter, bytes, count);
    };
}

// Writes one small file into staging and queues its move. The order of these calls is the order in
// which placeChunks moves the files, and a file that failed to write is not queued.
static bool writeStaged(ChunkPublish& chunks, const fs::path& from, const fs::path& to,
                        const std::string& bytes, std::vector<std::string>& errors) {
    std::ofstream out(from, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    // Closed before the test so that an error while flushing the last bytes, as on a full disk,
    // shows in the stream state.
    out.close();
    if (!out) {
        errors.push_back(shown(from) + ": cannot write");
        return false;
    }
    chunks.staged.push_back({from, to});
    return true;
}

// The big files that need a new list, the first of each MD5, in plan order;
// the others reuse a kept list. Cuts those not cut during their copy.
static std::vector<size_t> chunkFreshFiles(ChunkPublish& chunks,
                                           const std::vector<ManifestFile>& listed,
                                           const std::vector<fs::path>& copies,
                                           std::vector<std::string>& errors) {
    std::vector<size_t> fresh;
    std::vector<size_t> uncut;
    std::set<std::string> seen;
    for (size_t i = 0; i < listed.size(); i++) {
        // Remembered now because the cutter is reset below, and the choice between fresh and uncut
        // still needs it.
        bool cut = chunks.cutters[i] != nullptr;
        if (cut) {
            if (!cutterFinish(*chunks.cutters[i])) {
                // The loop goes on to gather further errors; stageChunks stops on any of them
                // before a pack is planned.
                errors.push_back(shown(copies[i]) + ": SHA-256 digest failed");
            }
            chunks.chunks[i].swap(chunks.cutters[i]->chunks);
            chunks.cutters[i].reset();
        }
        // Must be lower case: keptLists is keyed that way, and parseRecord refuses a record whose
        // list lines hold capitals.
        const std::string& md5 = listed[i].md5;
        if (listed[i].size < chunkedFileMinSize) {
            continue;
        }
        // Counted before the duplicate test, so two equal big files count as two files but give
        // one list.
        chunks.bigFiles++;
        if (!seen.insert(md5).second) {
            continue;
        }
        chunks.record.lists.push_back(md5);
        auto kept = chunks.keptLists.find(md5);
        // The kept list serves again, and its packs go into this record too, or the record would
        // not name all that the publish uses. If the size differs, the file counts as fresh and
        // its new list replaces the old one under the same name.
        if (kept != chunks.keptLists.end() && kept->second.fileSize == listed[i].size) {
            chunks.record.packs.insert(chunks.record.packs.end(), kept->second.packs.begin(),
                                       kept->second.packs.end());
            continue;
        }
        fresh.push_back(i);
        if (!cut) {
            uncut.push_back(i);
        }
    }
    // One slot per job, so the threads write to different strings and need no lock.
    std::vector<std::string> failures(uncut.size());
    forEachOnAllCores(uncut.size(), [&](size_t k) {
        size_t i = uncut[k];
        if (!chunkFile(copies[i], chunks.chunks[i], failures[k])) {
            failures[k] = shown(copies[i]) + ": " + failures[k];
        }
    });
    // Read in the order of uncut, so messages follow the plan whichever thread was done first.
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            errors.push_back(failure);
        }
    }
    return fresh;
}

static bool stagePacks(ChunkPublish& chunks, const PackPlan& packs,
                       const std::vector<fs::path>& sources, const fs::path& staging,
                       std::vector<std::string>& errors) {
    // pack.pack is an index into known.packs, where the names stand. An empty name means the
    // digest failed, and such a pack could be neither placed nor named by a list. All names are
    // checked before the first pack is written.
    for (const NewPack& pack : packs.packs) {
        if (chunks.known.packs[pack.pack].empty()) {
            errors.push_back("a new pack: SHA-256 digest failed");
            return false;
        }
    }
    std::vector<std::string> failures(packs.packs.size());
    std::vector<char> linked(packs.packs.size(), 0);  // not bool: one element per thread
    forEachOnAllCores(packs.packs.size(), [&](size_t k) {
        bool link = false;
        writePack(packs.packs[k], sources, staging / ("pack-" + std::to_string(k)), link,
                  failures[k]);
        linked[k] = link;
    });
    // A pack that failed is reported and not queued. The loop still visits the others, so one run
    // shows all failures.
    for (size_t k = 0; k < packs.packs.size(); k++) {
        if (!failures[k].empty()) {
            errors.push_back(failures[k]);
            continue;
        }
        const std::string& name = chunks.known.packs[packs.packs[k].pack];
        chunks.staged.push_back(
            {staging / ("pack-" + std::to_string(k)), packPath(chunks.chunksDir, name)});
        chunks.newPacks++;
        chunks.newPackBytes += packs.packs[k].size;
        // A part of newPackBytes, not an addition to it: packs of 10 and 6 bytes with the second
        // one linked give 16 and 6.
        chunks.linkedPackBytes += linked[k] ? packs.packs[k].size : 0;
    }
    return errors.empty();
}

// The compressed list of every list of this publish: kept ones as they
// are, the others made now from the copies; new packs go in before the
// lists that name them.
static bool stageCompressedLists(ChunkPublish& chunks, const std::vector<ManifestFile>& listed,
                                 const std::vector<fs::path>& copies,
                                 const std::map<std::string, ChunkList>& freshLists,
                                 const fs::path& staging, std::vector<std::string>& errors) {
    std::map<std::string, size_t> copyOf;  // the first big file of each MD5
    for (size_t i = 0; i < listed.size(); i++) {
        if (listed[i].size >= chunkedFileMinSize) {
            // insert leaves an entry that is already there, so the first copy stands for all files
            // of that MD5.
            copyOf.insert({listed[i].md5, i});
        }
    }
    // targets and md5s run in parallel: lists[k] below belongs to targets[k] and md5s[k].
    std::vector<CompressTarget> targets;
    std::vector<std::string> md5s;
    for (const std::string& md5 : chunks.record.lists) {
        auto kept = chunks.keptCompressedLists.find(md5);
        if (kept != chunks.keptCompressedLists.end()) {
            // usesCompressedList looks for these names in the record. Without them it would say
            // no, and removeUnusedChunks would drop the compressed list.
            chunks.record.packs.insert(chunks.record.packs.end(), kept->second.packs.begin(),
                                       kept->second.packs.end());
            continue;
        }
        // Each MD5 in record.lists was either listed afresh or matched a kept list, so one of the
        // two lookups finds it. The fresh one is asked first because it replaces a kept list of
        // another size. The pointer goes into a map, whose entries stay in place while the targets
        // are used.
        auto fresh = freshLists.find(md5);
        const ChunkList* list =
            fresh != freshLists.end() ? &fresh->second : &chunks.keptLists.find(md5)->second;
        targets.push_back({list, copies[copyOf.find(md5)->second]});
        md5s.push_back(md5);
    }
    std::vector<NewCompressedPack> packs;
    std::vector<ChunkList> lists;
    if (!compressChunkLists(targets, chunks.knownCompressed, chunks.level, staging, packs, lists,
                            errors)) {
        return false;
    }
    for (const NewCompressedPack& pack : packs) {
        chunks.staged.push_back({pack.staged, packPath(chunks.chunksDir, pack.name)});
        chunks.newCompressedPacks++;
        chunks.compressedPackBytes += pack.size;
    }
    for (size_t k = 0; k < lists.size(); k++) {
        std::string bytes;
        ChunkList check;
        // Parsed back with the parser that readCompressedListFile uses, so that the next publish
        // can take this list over.
        if (!formatCompressedChunkList(lists[k], bytes) ||
            !parseCutCompressedChunkList((const unsigned char*)bytes.data(), bytes.size(),
                                         check)) {
            errors.push_back(printable(shownPath(targets[k].copy)) +
                             ": no compressed chunk list can hold it");
            return false;
        }
        if (!writeStaged(chunks, staging / ("zlist-" + md5s[k]),
                         compressedListPath(chunks.chunksDir, md5s[k]), bytes, errors)) {
            return false;
        }
        chunks.record.packs.insert(chunks.record.packs.end(), lists[k].packs.begin(),
                                   lists[k].packs.end());
        chunks.newCompressedLists++;
    }
    return true;
}

// Ask after stageChunks, which counts bigFiles and may switch enabled off.
bool hasCompressedLists(const ChunkPublish& chunks) {
    return chunks.enabled && chunks.compress && chunks.bigFiles > 0;
}

bool stageChunks(ChunkPublish& chunks, const std::vector<ManifestFile>& listed,
                 const std::vector<fs::path>& copies, const fs::path& staging,
                 std::vector<std::string>& errors) {
    if (!chunks.enabled) {
        return true;
    }
    std::vector<size_t> fresh = chunkFreshFiles(chunks, listed, copies, errors);
    if (!errors.empty()) {
        return false;
    }
    std::error_code code;
    // Without this a tree that has no big files would get a chunks/ folder. If the folder exists,
    // an empty record is still written, so the publish takes its place in the sequence and older
    // ones can age out.
    if (chunks.bigFiles == 0 && !fs::exists(chunks.chunksDir, code)) {
        chunks.enabled = false;  // nothing to chunk, now or before
        return true;
    }
    // files, sources, fresh and packs.places share one index k. files points into chunks.chunks,
    // which must not be resized until the lists are made.
    std::vector<const std::vector<FileChunk>*> files;
    std::vector<fs::path> sources;
    for (size_t i : fresh) {
        files.push_back(&chunks.chunks[i]);
        sources.push_back(copies[i]);
    }
    // The names and places of the new packs are looked up through known afterwards, so this comes
    // before stagePacks and makeChunkList.
    PackPlan packs = planPacks(files, chunks.known, packSplitBytes);
    if (!stagePacks(chunks, packs, sources, staging, errors)) {
        return false;
    }
    std::map<std::string, ChunkList> freshLists;  // by MD5
    for (size_t k = 0; k < fresh.size(); k++) {
        const ManifestFile& file = listed[fresh[k]];
        ChunkList list = makeChunkList(*files[k], packs.places[k], chunks.known);
        std::string bytes;
        // Read back as a launcher reads it, so no launcher ever refuses it.
        ChunkList check;
        // The chunks must add up to the size in the manifest; a copy cut at another length ends
        // the publish here.
        if (list.fileSize != file.size || !formatChunkList(list, bytes) ||
            !parseCutChunkList((const unsigned char*)bytes.data(), bytes.size(), check)) {
            errors.push_back("client/" + printable(file.path) + ": no chunk list can hold it");
            return false;
        }
        if (!writeStaged(chunks, staging / ("list-" + file.md5), listPath(chunks.chunksDir, file.md5),
                         bytes, errors)) {
            return false;
        }
        chunks.record.packs.insert(chunks.record.packs.end(), list.packs.begin(), list.packs.end());
        chunks.newLists++;
        freshLists[file.md5] = list;
    }
    // Runs before the record is sorted and formatted, since it adds packs to it.
    if (chunks.compress &&
        !stageCompressedLists(chunks, listed, copies, freshLists, staging, errors)) {
        return false;
    }
    std::vector<std::string>& names = chunks.record.packs;
    // Lists often share packs, so names repeat. unique drops only neighbours, hence the sort: b,
    // a, b becomes a, b, b and then a, b. The lists hold no repeats and are just sorted.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::sort(chunks.record.lists.begin(), chunks.record.lists.end());
    return writeStaged(chunks, staging / "publish-record",
                       recordPath(chunks.chunksDir, chunks.version), formatRecord(chunks.record),
                       errors);
}

bool placeChunks(const ChunkPublish& chunks, std::vector<std::string>& errors) {
    if (!chunks.enabled) {
        return true;
    }
    for (const char* folder : {"packs", "lists", "publishes"}) {
        std::error_code code;
        fs::create_directories(chunks.chunksDir / folder, code);
        if (code) {
            errors.push_back(shown(chunks.chunksDir / folder) + ": cannot make the folder: " +
                             code.message());
            return false;
        }
    }
    // Packs first, then the lists that name them, then the record.
    for (const auto& move : chunks.staged) {
        // A pack's name stands for its chunks: one of that name and size
        // holds the same bytes.
        std::error_code missing;
        uint64_t there = fs::file_size(move.second, missing);
        std::error_code code;
        // A pack of another size, such as one cut short, is replaced. Lists and the record are
        // moved even when the sizes match, because their names do not stand for their own bytes. A
        // skipped pack stays in staging.
        if (move.second.extension() == ".pack" && !missing &&
            there == fs::file_size(move.first, code)) {
            continue;
        }
        std::string error;
        if (!moveReplacing(move.first, move.second, error)) {
            errors.push_back(shown(move.second) + ": " + error);
            return false;
        }
    }
    return true;
}

// Adds a plain s for all counts but one: "1 new list", "0 new lists".
static std::string counted(size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string finishChunks(const ChunkPublish& chunks, std::vector<std::string>& failures) {
    std::error_code code;
    if (!chunks.enabled) {
        // A record of this version would claim lists this publish lacks.
        fs::remove(recordPath(chunks.chunksDir, chunks.version), code);
        return "";
    }
    // The extra one is this publish, whose record has to be in place by now: with keep at 3, the
    // four newest records stay.
    Removal removal = removeUnusedChunks(chunks.chunksDir, chunks.keep + 1);
    failures.insert(failures.end(), removal.failures.begin(), removal.failures.end());
    // The size limit is spelled out in this text, so it has to change together with
    // chunkedFileMinSize. The bracket stays open for the part about links.
    std::string line = "chunks: " + counted(chunks.bigFiles, "file") + " of 4 MiB or more, " +
                       counted(chunks.newLists, "new list") + ", " +
                       counted(chunks.newPacks, "new pack") + " (" +
                       std::to_string(chunks.newPackBytes) + " bytes";
    if (chunks.linkedPackBytes > 0) {
        line += ", " + std::to_string(chunks.linkedPackBytes) +
                " of them links to their files in client/";
    }
    line += ")";
    if (chunks.newCompressedLists > 0) {
        line += ", " + counted(chunks.newCompressedLists, "new compressed list") + ", " +
                counted(chunks.newCompressedPacks, "new compressed pack") + " (" +
                std::to_string(chunks.compressedPackBytes) + " bytes)";
    }
    // The count of lists takes in compressed ones, as both kinds end in .bin.
    if (removal.records + removal.lists + removal.packs > 0) {
        line += "; removed " + counted(removal.records, "old publish record") + ", " +
                counted(removal.lists, "list") + ", " + counted(removal.packs, "pack");
    }
    return line;
}
