/*
 * Keeps the books of the chunks/ folder: it builds the paths of packs, lists and records, turns
 * records into text and back, and removes what no kept record needs. readRecords is the base of
 * both uses, giving a new publish its predecessors and removeUnusedChunks the set to keep. Reading
 * is strict, because a record misread as shorter than it is would make packs in use look unused.
 * Files whose names do not fit the folder's pattern are left alone.
 */
#include "ChunkRecords.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "Utf8.h"
#include "protocol/ServerLayout.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

std::string lowerDigest(const std::string& md5) {
    std::string text = md5;
    // Changes only A to Z, whatever the locale, and leaves other characters as they are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; });
    return text;
}

fs::path packPath(const fs::path& chunksDir, const std::string& name) {
    return chunksDir / "packs" / (name + ".pack");
}

fs::path listPath(const fs::path& chunksDir, const std::string& md5) {
    return chunksDir / "lists" / (md5 + ".bin");
}

fs::path compressedListPath(const fs::path& chunksDir, const std::string& md5) {
    return chunksDir / "lists" / (md5 + compressedListSuffix);
}

fs::path recordPath(const fs::path& chunksDir, int32_t version) {
    return chunksDir / "publishes" / (std::to_string(version) + ".txt");
}

static bool isLowerMd5(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Plain decimal digits, no sign, no leading zero, at most `limit`.
static bool readNumber(const std::string& text, uint64_t limit, uint64_t& value) {
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the sum below
    // cannot overflow. "0" passes and "007" does not, which leaves one spelling per number:
    // recordPath can rebuild a record's file name from its version.
    if (text.empty() || text.size() > 19 || (text[0] == '0' && text.size() > 1)) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (uint64_t)(c - '0');
    }
    return value <= limit;
}

// The version is not in the text; it is the file's name, and readRecords takes it from there. Each
// line ends in a newline, the last one too, as parseRecord demands.
std::string formatRecord(const PublishRecord& record) {
    std::string text = "sequence\t" + std::to_string(record.sequence) + "\n";
    for (const std::string& md5 : record.lists) {
        text += "list\t" + md5 + "\n";
    }
    for (const std::string& name : record.packs) {
        text += "pack\t" + name + "\n";
    }
    return text;
}

// On false the record may be partly filled and must not be used.
bool parseRecord(const std::string& text, PublishRecord& record) {
    record.sequence = 0;
    record.lists.clear();
    record.packs.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;  // cut short
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t tab = line.find('\t');
        std::string key = line.substr(0, tab);
        // A line without a tab has the whole line as its key and an empty value.
        std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
        // A sequence of 0 means none was read yet. A second sequence line therefore matches no
        // branch and the record is refused.
        if (key == "sequence" && record.sequence == 0) {
            // Half the range as the limit leaves room for beginChunks to add 1 without wrapping
            // round.
            if (!readNumber(value, UINT64_MAX / 2, record.sequence) || record.sequence == 0) {
                return false;
            }
        } else if (key == "list" && isLowerMd5(value)) {
            record.lists.push_back(value);
        } else if (key == "pack" && isPackName(value)) {
            record.packs.push_back(value);
        } else {
            return false;
        }
    }
    // Also refuses an empty text, or one with no sequence line.
    return record.sequence > 0;
}

static bool readWhole(const fs::path& path, size_t limit, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && bytes.size() <= limit;
}

RecordSet readRecords(const fs::path& chunksDir) {
    RecordSet set;
    std::error_code code;
    fs::path folder = chunksDir / "publishes";
    // No folder means no publish with chunks so far: an empty set and no problem, so that a first
    // publish can go ahead.
    if (!fs::exists(fs::symlink_status(folder, code))) {
        return set;
    }
    fs::directory_iterator it(folder, code);
    // An error while stepping ends the loop and stays in code. It is reported below, since records
    // not reached would otherwise pass as absent.
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
        std::string name;
        PublishRecord record;
        uint64_t version = 0;
        std::string text;
        // "12.txt" is version 12; "012.txt" and ".txt" are not records. The limit of INT32_MAX
        // keeps the cast below exact.
        bool named = nameToText(it->path().filename(), name) && name.size() > 4 &&
                     name.compare(name.size() - 4, 4, ".txt") == 0 &&
                     readNumber(name.substr(0, name.size() - 4), INT32_MAX, version);
        if (!named) {
            continue;  // not a record's name: not ours
        }
        if (!readWhole(it->path(), 64 * 1024 * 1024, text) || !parseRecord(text, record)) {
            set.problems.push_back(shown(it->path()) + ": not a publish record");
            continue;
        }
        record.version = (int32_t)version;
        set.records.push_back(record);
    }
    if (code) {
        set.problems.push_back(shown(folder) + ": cannot read the folder: " + code.message());
    }
    // Callers count on this order: beginChunks takes the highest sequence from the front, and
    // removeUnusedChunks treats the tail as the oldest.
    std::sort(set.records.begin(), set.records.end(),
              [](const PublishRecord& a, const PublishRecord& b) { return a.sequence > b.sequence; });
    return set;
}

// Uses the same parser that stageChunks checks a new list with, so what was written there can be
// read back here.
bool readListFile(const fs::path& path, ChunkList& list) {
    std::string bytes;
    return readWhole(path, chunkListMaxBytes, bytes) &&
           parseCutChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

bool readCompressedListFile(const fs::path& path, ChunkList& list) {
    std::string bytes;
    return readWhole(path, chunkListMaxBytes, bytes) &&
           parseCutCompressedChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

// Removes the files of `folder` named <stem><suffix> whose stem is not in
// `used`; other names are not ours and stay.
static size_t removeUnusedFiles(const fs::path& folder, const std::string& suffix,
                                const std::set<std::string>& used,
                                std::vector<std::string>& failures) {
    size_t removed = 0;
    std::error_code code;
    // Names are collected first, so no file is removed from the folder while it is being walked.
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, code);
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
        entries.push_back(it->path());
    }
    for (const fs::path& path : entries) {
        std::string name;
        // The stem must not be empty, so a file called just ".bin" stays. With the suffix ".bin",
        // the stem of a compressed list still ends in ".z".
        if (!nameToText(path.filename(), name) || name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            used.count(name.substr(0, name.size() - suffix.size()))) {
            continue;
        }
        std::error_code removeCode;
        if (fs::remove(path, removeCode)) {
            removed++;
        } else {
            failures.push_back(shown(path) + ": cannot remove: " + removeCode.message());
        }
    }
    return removed;
}

bool usesCompressedList(const fs::path& chunksDir, const PublishRecord& record,
                        const std::string& md5) {
    ChunkList list;
    if (!readCompressedListFile(compressedListPath(chunksDir, md5), list)) {
        return false;
    }
    // One absent pack is enough: if the list needs packs a and b and the record names only a, the
    // publish does not use this list.
    for (const std::string& pack : list.packs) {
        if (!std::count(record.packs.begin(), record.packs.end(), pack)) {
            return false;
        }
    }
    return true;
}

// First settles which records stay, gathers all that they use, and then sweeps both folders. A
// pack or list shared with a removed record stays as long as one kept record needs it.
Removal removeUnusedChunks(const fs::path& chunksDir, size_t kept) {
    Removal removal;
    RecordSet set = readRecords(chunksDir);
    if (!set.problems.empty()) {
        removal.failures = set.problems;
        removal.failures.push_back("nothing under " + shown(chunksDir) +
                                   " was removed while a record cannot be read");
        return removal;
    }
    std::set<std::string> lists;
    std::set<std::string> packs;
    for (size_t i = 0; i < set.records.size(); i++) {
        const PublishRecord& record = set.records[i];
        // Records come newest first: with kept at 4 and six records, those at 4 and 5 go.
        if (i >= kept) {
            std::error_code code;
            if (fs::remove(recordPath(chunksDir, record.version), code)) {
                removal.records++;
            }
            continue;
        }
        packs.insert(record.packs.begin(), record.packs.end());
        // The lists themselves say which packs they need, should a record
        // ever miss one.
        for (const std::string& md5 : record.lists) {
            // Marked as used before the file is read, so a list that cannot be read is still not
            // removed.
            lists.insert(md5);
            ChunkList list;
            if (readListFile(listPath(chunksDir, md5), list)) {
                packs.insert(list.packs.begin(), list.packs.end());
            }
            if (usesCompressedList(chunksDir, record, md5)) {
                // Must equal the stem that removeUnusedFiles gets when it takes ".bin" off the
                // name.
                lists.insert(md5 + ".z");  // <md5>.z.bin
            }
        }
    }
    // Lists go before packs, so stopping between the two leaves packs without a list rather than
    // lists without their packs.
    removal.lists = removeUnusedFiles(chunksDir / "lists", ".bin", lists, removal.failures);
    removal.packs = removeUnusedFiles(chunksDir / "packs", ".pack", packs, removal.failures);
    return removal;
}
