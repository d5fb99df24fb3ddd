/*
 * Runs one publish from plan to summary, changing the served files only once everything has been
 * prepared. Problems in the plan or the key stop it before any write. Copies, chunks, objects, the
 * manifest and signatures are then staged, with `listed` carrying the digests from the copying
 * step into the manifest. A failure up to there discards the copies; after it, commitFiles moves
 * client files, launcher files and finally the manifest into place. Files no longer listed are
 * removed after that, when the new manifest is already in. The Staging record is shared by all
 * these steps and tells the cleanup what to undo.
 */
#include "Publish.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <numeric>
#include <set>
#include <system_error>

#include "ChunkPublish.h"
#include "ManifestText.h"
#include "ObjectPublish.h"
#include "PublishPlan.h"
#include "PublishSignatures.h"
#include "PublishedTree.h"
#include "ReleaseLines.h"
#include "Utf8.h"
#include "WorkerPool.h"
#include "protocol/ServerLayout.h"
#include "protocol/UtcTime.h"
#include "protocol/WireLimits.h"

namespace {

// Where every copy waits until the commit.
struct Staging {
    fs::path folder;                // OUT_DIR/.velmora-staging
    // An entry stays empty until its place is chosen, and cleanup skips empty ones.
    std::vector<fs::path> copies;   // one per plan file
    std::vector<size_t> apart;      // plan files whose copy waits in `folder`
    // Also remembers the folders this publish made, so that a failed one can take them away again.
    ClientFolders clientFolders;
    // True when OUT_DIR was not there before; only then may cleanup remove it.
    bool outCreated = false;
};

}  // namespace

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

static void printAll(std::ostream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        stream << "velmora-publish: " << line << "\n";
    }
}

static fs::path launcherCopy(const Staging& staging, const std::string& name) {
    return staging.folder / ("launcher-" + name);
}

// Picks the place of every copy: beside its target, in folders made now
// where nothing is in the way, or in the staging folder when a file of an
// earlier publish blocks the folder (it stays until the commit).
static bool placeCopies(const PublishPlan& plan, Staging& staging,
                        std::vector<std::string>& errors) {
    fs::path clientDir = plan.outDir / "client";
    std::error_code code;
    // A folder that already exists is not an error here.
    fs::create_directory(clientDir, code);
    staging.copies.resize(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); i++) {
        // The plan index keeps the names apart, even when many copies wait in one folder.
        std::string copyName = copyPrefix + std::to_string(i);
        std::string error;
        switch (makeFoldersFor(clientDir, plan.files[i].path, false, staging.clientFolders, error)) {
        case FoldersReady:
            // Waiting in the target's own folder lets the commit move the copy by a rename instead
            // of copying the bytes again.
            staging.copies[i] = (clientDir / toPath(plan.files[i].path)).parent_path() / copyName;
            break;
        case FoldersBlocked:
            staging.copies[i] = staging.folder / copyName;
            // Noted in `apart` because the target's folder still has to be made at commit time.
            staging.apart.push_back(i);
            break;
        case FoldersFailed:
            errors.push_back(error);
            return false;
        }
    }
    return true;
}

// Copies and hashes every file, largest first so that the cores finish
// together, cutting the big ones that need it into chunks on the way.
// Fills `listed` in plan order.
static bool copyFiles(const PublishPlan& plan, const Staging& staging, ChunkPublish& chunks,
                      std::vector<ManifestFile>& listed, std::vector<std::string>& errors) {
    size_t count = plan.files.size();
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not files: sizes 5, 90, 5 give the order 1, 0, 2, equal sizes staying in plan
    // order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return plan.files[a].size > plan.files[b].size;
    });
    listed.assign(count, ManifestFile());
    // One slot per file, so the workers write side by side without a lock.
    std::vector<std::string> failures(count);
    forEachOnAllCores(count, [&](size_t k) {
        // k counts through the sorted order while i is the plan index, which is why results land
        // in plan order whichever worker finishes first.
        size_t i = order[k];
        FileDigest digest;
        if (!copyAndHash(plan.files[i].source, staging.copies[i], digest, failures[i],
                         chunkObserver(chunks, i))) {
            failures[i] = shown(plan.files[i].source) + ": " + failures[i];
            return;
        }
        listed[i].md5 = digest.md5;
        listed[i].sha256 = digest.sha256;
        listed[i].size = digest.size;
        listed[i].path = plan.files[i].path;
    });
    // Runs after the workers are done, so adding to `failures` is no longer shared between
    // threads.
    for (const LauncherFile& file : plan.launcherFiles.files) {
        FileDigest digest;
        std::string error;
        if (!copyAndHash(file.source, launcherCopy(staging, file.name), digest, error)) {
            failures.push_back(shown(file.source) + ": " + error);
        }
    }
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            errors.push_back(failure);
        }
    }
    return errors.empty();
}

static bool writeFile(const fs::path& path, const std::string& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    file.close();
    // One test after close covers a failed open, a failed write and data that could not be
    // flushed, since the stream keeps its error state.
    if (!file) {
        error = shown(path) + ": cannot write";
        return false;
    }
    return true;
}

// Removes the copies that did not move in and the folders this publish made
// that stayed empty.
static void discardCopies(const Staging& staging, const fs::path& outDir) {
    std::error_code code;
    // Copies that already moved into place are gone from here, and removing a missing file is not
    // an error.
    for (const fs::path& copy : staging.copies) {
        if (!copy.empty()) {
            fs::remove(copy, code);
        }
    }
    // Goes backwards so that inner folders go before the ones around them. fs::remove refuses a
    // folder that is not empty, so folders holding moved files stay.
    for (auto folder = staging.clientFolders.created.rbegin();
         folder != staging.clientFolders.created.rend(); ++folder) {
        fs::remove(*folder, code);
    }
    fs::remove_all(staging.folder, code);
    // Comes after the staging folder is gone, as that would keep OUT_DIR from being empty.
    // Anything else left inside, such as chunks already placed, keeps it too.
    if (staging.outCreated) {
        fs::remove(outDir / "client", code);
        fs::remove(outDir, code);
    }
}

static bool moveClientFile(const fs::path& copy, const fs::path& target, std::string& error) {
    // The plain move is tried first; a folder at the target is removed only after that has failed.
    if (moveReplacing(copy, target, error)) {
        return true;
    }
    // A folder of an earlier publish where this file goes.
    if (removeFolderAt(target) && moveReplacing(copy, target, error)) {
        // The first attempt left its message behind, and commitFiles takes any non-empty text as a
        // failure.
        error.clear();
        return true;
    }
    return false;
}

static bool isPublishedNow(const PublishPlan& plan, const std::string& launcherName) {
    for (const LauncherFile& file : plan.launcherFiles.files) {
        if (file.name == launcherName) {
            return true;
        }
    }
    return false;
}

// Each text the launcher acts on, with the file that holds the bytes it will
// be served with: this publish's copy, or what an earlier one left.
static std::vector<std::pair<std::string, fs::path>> textsToSign(const PublishPlan& plan,
                                                                 const Staging& staging) {
    std::vector<std::pair<std::string, fs::path>> texts;
    // The manifest must stay first: servedResources drops the first entry.
    texts.push_back({manifestName, staging.folder / manifestName});
    for (const char* name : launcherTextNames) {
        fs::path published = plan.outDir / "launcher" / name;
        std::error_code code;
        if (isPublishedNow(plan, name)) {
            texts.push_back({std::string(launcherFolder) + name, launcherCopy(staging, name)});
        } else if (fs::is_regular_file(fs::status(published, code))) {
            texts.push_back({std::string(launcherFolder) + name, published});
        }
    }
    return texts;
}

// Every launcher text and picture served once this publish is in, with the
// file holding its bytes: pictures an --art publish does not bring go.
static ServedResources servedResources(const PublishPlan& plan, const Staging& staging) {
    ServedResources served = textsToSign(plan, staging);
    // The manifest cannot describe its own bytes, because the lines made from this list become
    // part of it.
    served.erase(served.begin());  // the manifest itself
    for (const char* name : pictureNames) {
        fs::path published = plan.outDir / "launcher" / name;
        std::error_code code;
        if (isPublishedNow(plan, name)) {
            // The name is the one the file will be served under, while the path is where its bytes
            // lie now, before the commit.
            served.push_back({std::string(launcherFolder) + name, launcherCopy(staging, name)});
        } else if (!plan.launcherFiles.replacePictures &&
                   fs::is_regular_file(fs::status(published, code))) {
            served.push_back({std::string(launcherFolder) + name, published});
        }
    }
    return served;
}

// Moves the copies into place: client files (on all cores), launcher files,
// and the manifest last, so it never names a file that is not there yet.
// Each signature goes in just before the text it signs.
static bool commitFiles(const PublishPlan& plan, Staging& staging, PublishSigning& signing,
                        std::vector<std::string>& errors) {
    fs::path clientDir = plan.outDir / "client";
    // Files of an earlier publish that blocked these folders are dealt with now, hence true where
    // placeCopies passed false. This comes before the parallel moves, which need the folders to
    // exist.
    for (size_t i : staging.apart) {
        std::string error;
        if (makeFoldersFor(clientDir, plan.files[i].path, true, staging.clientFolders, error) !=
            FoldersReady) {
            errors.push_back(error);
            return false;
        }
    }
    std::vector<std::string> failures(plan.files.size());
    forEachOnAllCores(plan.files.size(), [&](size_t i) {
        fs::path target = clientDir / toPath(plan.files[i].path);
        if (!moveClientFile(staging.copies[i], target, failures[i])) {
            failures[i] = shown(target) + ": " + failures[i];
        }
    });
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            errors.push_back(failure);
        }
    }
    // Stops before the launcher files and the manifest, so the old manifest stays in place. Client
    // files that did move are not moved back.
    if (!errors.empty()) {
        return false;
    }

    fs::path launcherDir = plan.outDir / "launcher";
    std::error_code code;
    if (!plan.launcherFiles.files.empty() || plan.launcherFiles.replacePictures) {
        fs::create_directories(launcherDir, code);
    }
    std::string error;
    std::set<std::string> placed;
    for (const LauncherFile& file : plan.launcherFiles.files) {
        // Only the texts get a signature here; other launcher files are just moved.
        bool isText = std::find(std::begin(launcherTextNames), std::end(launcherTextNames),
                                file.name) != std::end(launcherTextNames);
        // The signature is tried first, and if it fails the text is not moved.
        if ((isText && !placeSignature(signing, plan.outDir, staging.folder,
                                       launcherFolder + file.name, true, error)) ||
            !moveReplacing(launcherCopy(staging, file.name), launcherDir / file.name, error)) {
            errors.push_back(shown(launcherDir / file.name) + ": " + error);
            return false;
        }
        placed.insert(file.name);
    }
    // Texts this publish did not bring keep their bytes, so just their signature is handled.
    for (const char* name : launcherTextNames) {
        if (!placed.count(name) && !placeSignature(signing, plan.outDir, staging.folder,
                                                   std::string(launcherFolder) + name, false,
                                                   error)) {
            errors.push_back(shown(launcherDir / name) + ".sig: " + error);
            return false;
        }
    }
    if (plan.launcherFiles.replacePictures) {
        for (const char* name : pictureNames) {
            // Pictures moved in above are spared; those left from earlier go. A picture that never
            // existed is no error.
            if (!placed.count(name)) {
                fs::remove(launcherDir / name, code);
            }
        }
    }
    if (!placeSignature(signing, plan.outDir, staging.folder, manifestName, true, error) ||
        !moveReplacing(staging.folder / manifestName, plan.outDir / manifestName, error)) {
        errors.push_back(shown(plan.outDir / manifestName) + ": " + error);
        return false;
    }
    return true;
}

static void printSummary(std::ostream& out, const PublishPlan& plan,
                         const std::vector<ManifestFile>& listed, size_t removed,
                         double seconds) {
    uint64_t bytes = 0;
    for (const ManifestFile& file : listed) {
        bytes += file.size;
    }
    out << "velmora-publish: version " << plan.version << ": " << listed.size() << " files, "
        << bytes << " bytes";
    if (removed > 0) {
        out << ", " << removed << " no longer listed removed";
    }
    char timing[64];
    // The rate counts a megabyte as 1,000,000 bytes: 500,000,000 bytes in 2 s show as 250 MB/s. A
    // time of zero shows 0 instead of dividing by it.
    snprintf(timing, sizeof(timing), ", in %.2f s (%.0f MB/s)\n", seconds,
             seconds > 0 ? bytes / seconds / 1e6 : 0.0);
    out << timing;
}

int publish(const PublishOptions& options, std::ostream& out, std::ostream& err) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    // Plan and key problems are collected together, so one run reports them all.
    PublishPlan plan = makePublishPlan(options, problems, notes);
    PublishSigning signing;
    loadPublishKey(options, signing, problems);
    printAll(out, notes);
    if (!problems.empty()) {
        printAll(err, problems);
        err << "velmora-publish: " << problems.size()
            << (problems.size() == 1 ? " problem" : " problems") << "; nothing was written\n";
        return 1;
    }

    Staging staging;
    staging.folder = plan.outDir / stagingFolderName;
    std::error_code code;
    // Must be asked before the folders are made below, or it would always find them there.
    staging.outCreated = !fs::exists(plan.outDir, code);
    // Taken before placeCopies makes client/; a client/ new in this run has no older files to
    // remove.
    bool clientExisted = fs::exists(plan.outDir / "client", code);
    fs::create_directories(plan.outDir, code);
    // Made exclusively: it also keeps a second publish out of this OUT_DIR.
    if (!fs::create_directory(staging.folder, code)) {
        // create_directory returns false without an error code when the folder is already there.
        // It is left alone in that case, since another publish may be using it; one left by an
        // interrupted run blocks as well.
        err << "velmora-publish: " << shown(staging.folder) << ": cannot make the folder"
            << (code ? ": " + code.message() : std::string(" (it exists)")) << "\n";
        return 1;
    }

    ObjectPublish objects;
    objects.enabled = options.objects;
    objects.objectsDir = plan.outDir / "objects";
    objects.version = plan.version;
    objects.keep = (size_t)options.keep;
    objects.compress = options.compress;
    objects.level = options.zstdLevel;
    ChunkPublish chunks;
    std::vector<std::string> chunkNotes;
    beginChunks(plan, options, chunks, chunkNotes);
    printAll(out, chunkNotes);
    std::vector<std::string> errors;
    std::vector<ManifestFile> listed;
    std::string error;
    // Each step needs the one before: the copies need their places, and chunks and objects are
    // staged from the copies and from the digests in `listed`. The first failure skips the rest.
    bool copied = placeCopies(plan, staging, errors) &&
                  copyFiles(plan, staging, chunks, listed, errors) &&
                  stageChunks(chunks, listed, staging.copies, staging.folder, errors) &&
                  stageObjects(objects, listed, staging.copies, staging.folder, errors);
    // Also runs after a failure, with `listed` possibly incomplete; the text is then never
    // written.
    std::string manifest =
        formatManifest(plan.version, listed, options.objects, hasCompressedLists(chunks));
    std::string releaseLines;
    // The 64-bit factor matters: 25,000 days are 2,160,000,000 seconds, more than an int32_t
    // holds.
    std::string expires =
        options.hasExpires ? formatUtcTime(nowSeconds() + options.expiresDays * (int64_t)86400)
                           : std::string();
    if (copied && !formatReleaseLines(options.product, expires,
                                      servedResources(plan, staging), releaseLines, error)) {
        errors.push_back(error);
        copied = false;
    }
    manifest += releaseLines;
    // Measured with the release lines already added, so it is the size the launcher will fetch.
    if (copied && manifest.size() > maxFetchedBytes) {
        errors.push_back("manifest.txt grew beyond what the launcher fetches while publishing");
        copied = false;
    }
    if (copied && !writeFile(staging.folder / manifestName, manifest, error)) {
        errors.push_back(error);
        copied = false;
    }
    // The manifest has to be in the staging folder by now, as it is one of the texts signed.
    copied = copied && stageSignatures(signing, staging.folder, textsToSign(plan, staging), errors);
    // Content-named and unused until the manifest names their files, so
    // chunks and objects go in first and stay should a later step fail.
    copied = copied && placeChunks(chunks, errors) && placeObjects(objects, errors);
    if (!copied) {
        printAll(err, errors);
        // Runs before the return so that the staging folder does not block the next publish.
        discardCopies(staging, plan.outDir);
        err << "velmora-publish: nothing was published\n";
        return 1;
    }

    if (!commitFiles(plan, staging, signing, errors)) {
        printAll(err, errors);
        discardCopies(staging, plan.outDir);
        err << "velmora-publish: client/ is partly updated and manifest.txt was left as it "
               "was; publish again\n";
        return 1;
    }
    // From here the new manifest is in place, so failures are printed but the publish still
    // returns 0.
    std::vector<std::string> failures;
    size_t removed = 0;
    if (clientExisted) {
        std::set<std::string> listedKeys;
        for (const ManifestFile& file : listed) {
            // Keys rather than raw paths are compared, and both sides must be built the same way
            // for a listed file to be kept.
            listedKeys.insert(samePathKey(file.path));
        }
        removed = removeUnlisted(plan.outDir / "client", listedKeys, failures);
    }
    // Finishing chunks and objects waits until the commit has succeeded, so a failed publish never
    // reaches it.
    std::string chunkLine = finishChunks(chunks, failures);
    std::string objectLine = finishObjects(objects, failures);
    fs::remove_all(staging.folder, code);
    printAll(err, failures);
    printAll(out, signing.notes);
    if (signing.active) {
        std::string names;
        for (const std::string& name : signing.staged) {
            names += (names.empty() ? "" : ", ") + name;
        }
        out << "velmora-publish: signed " << names << " with " << signing.keyShown << "\n";
    }
    printSummary(out, plan, listed, removed,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!chunkLine.empty()) {
        printAll(out, {chunkLine});
    }
    if (!objectLine.empty()) {
        printAll(out, {objectLine});
    }
    return 0;
}
