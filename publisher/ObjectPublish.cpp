#include "ObjectPublish.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "ChunkRecords.h"
#include "Utf8.h"
#include "WorkerPool.h"
#include "ZstdFrames.h"
#include "protocol/ServerLayout.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

static fs::path objectRecordPath(const fs::path& objectsDir, int32_t version) {
    return objectsDir / "publishes" / (std::to_string(version) + ".txt");
}

// An object's name below objects/.
static std::string relativeName(const ManifestFile& file) {
    return objectName(file.md5, file.size).substr(std::string(objectsFolder).size());
}

static bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

static const std::string compressedSuffix = zstdObjectSuffix;

// "<xx>/<md5>-<size>" as relativeName writes it, or that with ".zst".
static bool isObjectName(std::string name) {
    if (name.size() > compressedSuffix.size() &&
        name.compare(name.size() - compressedSuffix.size(), compressedSuffix.size(),
                     compressedSuffix) == 0) {
        name.erase(name.size() - compressedSuffix.size());
    }
    if (name.size() < 37 || name.size() > 55 || name[2] != '/' || name[35] != '-') {
        return false;
    }
    if (name.compare(0, 2, name, 3, 2) != 0) {
        return false;
    }
    for (size_t i = 3; i < 35; i++) {
        if (!isHex(name[i])) {
            return false;
        }
    }
    std::string size = name.substr(36);
    if (size.size() > 1 && size[0] == '0') {
        return false;
    }
    return std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string formatObjectRecord(const ObjectRecord& record) {
    std::string text = "sequence\t" + std::to_string(record.sequence) + "\n";
    for (const std::string& name : record.names) {
        text += name + "\n";
    }
    return text;
}

bool parseObjectRecord(const std::string& text, ObjectRecord& record) {
    record = ObjectRecord();
    const std::string tag = "sequence\t";
    size_t end = text.find('\n');
    if (end == std::string::npos || text.compare(0, tag.size(), tag) != 0) {
        return false;
    }
    std::string number = text.substr(tag.size(), end - tag.size());
    if (number.empty() || number.size() > 19 || number[0] == '0' ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    record.sequence = std::stoull(number);
    size_t start = end + 1;
    while (start < text.size()) {
        end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;  // cut short
        }
        std::string name = text.substr(start, end - start);
        if (!isObjectName(name)) {
            return false;
        }
        record.names.push_back(name);
        start = end + 1;
    }
    return true;
}

struct ObjectRecords {
    std::vector<std::pair<ObjectRecord, fs::path>> records;  // newest first
    bool unreadable = false;
};

static ObjectRecords readObjectRecords(const fs::path& objectsDir) {
    ObjectRecords set;
    std::error_code code;
    fs::directory_iterator entries(objectsDir / "publishes", code);
    for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
        std::ifstream in(entries->path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ObjectRecord record;
        if (!in.good() && !in.eof()) {
            set.unreadable = true;
        } else if (!parseObjectRecord(text, record)) {
            set.unreadable = true;
        } else {
            set.records.push_back({record, entries->path()});
        }
    }
    std::sort(set.records.begin(), set.records.end(), [](const auto& a, const auto& b) {
        return a.first.sequence > b.first.sequence;
    });
    return set;
}

// A link where the file system allows one (copies are only ever replaced
// by a rename, never written into, so both names keep the same bytes),
// otherwise a copy checked against the digest it must have.
static bool stageObject(const fs::path& copy, const ManifestFile& file, const fs::path& to,
                        bool& linked, std::string& error) {
    std::error_code code;
    fs::create_hard_link(copy, to, code);
    linked = !code;
    if (linked) {
        return true;
    }
    FileDigest digest;
    if (!copyAndHash(copy, to, digest, error)) {
        return false;
    }
    if (digest.size != file.size || digest.md5 != lowerDigest(file.md5)) {
        error = "changed while it was copied";
        return false;
    }
    return true;
}

namespace {

struct CompressJob {
    size_t file;  // index into listed
    fs::path from;
    uint64_t objectSize = 0;
    ObjectCompression result = ObjectFailed;
    std::string error;
};

}  // namespace

// Compresses the listed files whose compressed object is not there yet,
// largest first so that the cores finish together, into `staging`.
// Gives every listed file its compressed size (0: none).
static bool stageCompressed(ObjectPublish& objects, std::vector<ManifestFile>& listed,
                            const std::vector<size_t>& firsts,
                            const std::vector<fs::path>& copies, const fs::path& staging,
                            std::vector<std::string>& errors) {
    std::map<std::string, uint64_t> sizes;  // by object name
    std::vector<CompressJob> jobs;
    for (size_t i : firsts) {
        std::string name = relativeName(listed[i]);
        uint64_t there = 0;
        if (listed[i].size == 0) {
            continue;
        }
        if (compressedObjectFits(objects.objectsDir / toPath(name + compressedSuffix),
                                 listed[i].size, there)) {
            sizes[name] = there;
            continue;
        }
        CompressJob job;
        job.file = i;
        job.from = staging / ("zobject-" + std::to_string(i));
        jobs.push_back(job);
    }
    std::stable_sort(jobs.begin(), jobs.end(), [&](const CompressJob& a, const CompressJob& b) {
        return listed[a.file].size > listed[b.file].size;
    });
    forEachOnAllCores(jobs.size(), [&](size_t k) {
        CompressJob& job = jobs[k];
        job.result = writeCompressedObject(copies[job.file], listed[job.file].size, job.from,
                                           objects.level, job.objectSize, job.error);
    });
    for (const CompressJob& job : jobs) {
        std::string name = relativeName(listed[job.file]);
        fs::path target = objects.objectsDir / toPath(name + compressedSuffix);
        if (job.result == ObjectFailed) {
            errors.push_back(shown(target) + ": " + job.error);
            continue;
        }
        if (job.result == ObjectCompressed) {
            sizes[name] = job.objectSize;
            objects.staged.push_back({job.from, target});
            objects.newCompressed++;
            objects.compressedBytes += job.objectSize;
            objects.compressedRawBytes += listed[job.file].size;
        }
    }
    for (ManifestFile& file : listed) {
        auto found = sizes.find(relativeName(file));
        file.zstdSize = found == sizes.end() ? 0 : found->second;
    }
    for (const auto& compressed : sizes) {
        objects.record.names.push_back(compressed.first + compressedSuffix);
    }
    return errors.empty();
}

bool stageObjects(ObjectPublish& objects, std::vector<ManifestFile>& listed,
                  const std::vector<fs::path>& copies, const fs::path& staging,
                  std::vector<std::string>& errors) {
    if (!objects.enabled) {
        return true;
    }
    ObjectRecords set = readObjectRecords(objects.objectsDir);
    objects.record.sequence = set.records.empty() ? 1 : set.records[0].first.sequence + 1;
    std::set<std::string> seen;
    std::vector<size_t> firsts;  // the first listed file of each object
    for (size_t i = 0; i < listed.size(); i++) {
        std::string name = relativeName(listed[i]);
        if (!seen.insert(name).second) {
            continue;
        }
        firsts.push_back(i);
        objects.record.names.push_back(name);
        // A name stands for its bytes: an object of that name and size is
        // the same file.
        fs::path target = objects.objectsDir / toPath(name);
        std::error_code code;
        if (fs::is_regular_file(fs::status(target, code)) &&
            fs::file_size(target, code) == listed[i].size && !code) {
            continue;
        }
        fs::path from = staging / ("object-" + std::to_string(i));
        bool linked = false;
        std::string error;
        if (!stageObject(copies[i], listed[i], from, linked, error)) {
            errors.push_back(shown(target) + ": " + error);
            return false;
        }
        objects.staged.push_back({from, target});
        objects.newBytes += listed[i].size;
        objects.linkedBytes += linked ? listed[i].size : 0;
    }
    if (objects.compress && !stageCompressed(objects, listed, firsts, copies, staging, errors)) {
        return false;
    }
    std::sort(objects.record.names.begin(), objects.record.names.end());
    fs::path from = staging / "object-record";
    std::ofstream out(from, std::ios::binary | std::ios::trunc);
    std::string text = formatObjectRecord(objects.record);
    out.write(text.data(), (std::streamsize)text.size());
    out.close();
    if (!out) {
        errors.push_back(shown(from) + ": cannot write");
        return false;
    }
    objects.staged.push_back({from, objectRecordPath(objects.objectsDir, objects.version)});
    return true;
}

bool placeObjects(const ObjectPublish& objects, std::vector<std::string>& errors) {
    // The objects first, then the record that names them.
    for (const auto& move : objects.staged) {
        std::error_code code;
        fs::create_directories(move.second.parent_path(), code);
        std::string error;
        if (code || !moveReplacing(move.first, move.second, error)) {
            errors.push_back(shown(move.second) + ": " +
                             (code ? "cannot make the folder: " + code.message() : error));
            return false;
        }
    }
    return true;
}

std::string finishObjects(const ObjectPublish& objects, std::vector<std::string>& failures) {
    if (!objects.enabled) {
        return "";
    }
    ObjectRecords set = readObjectRecords(objects.objectsDir);
    std::string line = "objects: " + std::to_string(objects.newBytes) + " new bytes";
    if (objects.linkedBytes > 0) {
        line += ", " + std::to_string(objects.linkedBytes) + " of them links to client/";
    }
    if (objects.newCompressed > 0) {
        line += "; " + std::to_string(objects.newCompressed) + " new compressed (" +
                std::to_string(objects.compressedRawBytes) + " bytes in " +
                std::to_string(objects.compressedBytes) + ")";
    }
    if (set.unreadable) {
        failures.push_back(shown(objects.objectsDir / "publishes") +
                           ": a record cannot be read; no object was removed");
        return line;
    }
    std::set<std::string> kept;
    size_t removed = 0;
    for (size_t i = 0; i < set.records.size(); i++) {
        std::error_code code;
        if (i <= objects.keep) {
            kept.insert(set.records[i].first.names.begin(), set.records[i].first.names.end());
        } else if (!fs::remove(set.records[i].second, code)) {
            failures.push_back(shown(set.records[i].second) + ": cannot remove");
        }
    }
    // Gathered first: a folder is not changed while it is read.
    std::vector<fs::path> unused;
    std::vector<fs::path> folders;
    std::error_code code;
    for (fs::directory_iterator entry(objects.objectsDir, code);
         !code && entry != fs::directory_iterator(); entry.increment(code)) {
        std::string folder = entry->path().filename().string();
        if (folder.size() != 2 || !isHex(folder[0]) || !isHex(folder[1])) {
            continue;
        }
        folders.push_back(entry->path());
        std::error_code inner;
        for (fs::directory_iterator file(entry->path(), inner);
             !inner && file != fs::directory_iterator(); file.increment(inner)) {
            if (!kept.count(folder + "/" + file->path().filename().string())) {
                unused.push_back(file->path());
            }
        }
    }
    for (const fs::path& path : unused) {
        std::error_code gone;
        if (fs::remove(path, gone)) {
            removed++;
        } else {
            failures.push_back(shown(path) + ": cannot remove");
        }
    }
    for (const fs::path& folder : folders) {
        fs::remove(folder, code);  // only once empty
    }
    if (removed > 0) {
        line += "; removed " + std::to_string(removed) + " no kept publish uses";
    }
    return line;
}
