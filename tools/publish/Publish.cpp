/*
 * Publishes a set of files in stages, so that a failure early on leaves the published files alone.
 * A plan is made first, then everything is copied and hashed into a staging folder inside the
 * output folder, and the manifest is built from those copies. Only then are the copies moved into
 * place, with the manifest last, and files no longer listed are removed. Staged files are found
 * again by their index in the plan, so the plan must not change between stageFiles and
 * commitFiles.
 */
#include "Publish.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <set>
#include <system_error>

#include "ManifestText.h"
#include "Limits.h"
#include "PublishPlan.h"
#include "PublishedTree.h"
#include "Utf8.h"
#include "WorkerPool.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

static void printAll(std::ostream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        stream << "velmora-publish: " << line << "\n";
    }
}

// Naming copies by plan index keeps the staging folder flat, with no subfolders to make. The
// "launcher-" prefix below keeps launcher files apart from these numbers and from manifest.txt.
static fs::path stagedFile(const fs::path& staging, size_t index) {
    return staging / std::to_string(index);
}

static fs::path stagedLauncherFile(const fs::path& staging, const std::string& name) {
    return staging / ("launcher-" + name);
}

// Copies and hashes every file into the staging folder, largest first so
// that the cores finish together. Fills `listed` in plan order.
static bool stageFiles(const PublishPlan& plan, const fs::path& staging,
                       std::vector<ManifestFile>& listed, std::vector<std::string>& errors) {
    size_t count = plan.files.size();
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes rather than the files, because the index also names the staged copy and the
    // slot in `listed`. Sizes 5, 90, 20 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return plan.files[a].size > plan.files[b].size;
    });
    listed.assign(count, ManifestFile());
    std::vector<std::string> failures(count);
    // Each index occurs once in `order`, so each job writes only its own slots of `listed` and
    // `failures` and needs no lock. Both vectors get their full size beforehand, since growing
    // them inside the jobs would move slots in use by others.
    forEachOnAllCores(count, [&](size_t k) {
        size_t i = order[k];
        FileDigest digest;
        if (!copyAndHash(plan.files[i].source, stagedFile(staging, i), digest, failures[i])) {
            failures[i] = shown(plan.files[i].source) + ": " + failures[i];
            return;
        }
        // The size comes from the copy, not from the plan, so hash and size describe the same
        // bytes even if the source changed after planning.
        listed[i].md5 = digest.md5;
        listed[i].size = digest.size;
        listed[i].path = plan.files[i].path;
    });
    for (const LauncherFile& file : plan.launcherFiles.files) {
        FileDigest digest;
        std::string error;
        if (!copyAndHash(file.source, stagedLauncherFile(staging, file.name), digest, error)) {
            failures.push_back(shown(file.source) + ": " + error);
        }
    }
    // Slots of files that copied well are empty strings and are skipped. Errors are gathered only
    // after the jobs finish, so they come out in plan order, not in order of completion.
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
    // Closing flushes the buffer, so testing the stream afterwards also catches a write that fails
    // only then, such as on a full disk. A failed open ends up here as well.
    file.close();
    if (!file) {
        error = shown(path) + ": cannot write";
        return false;
    }
    return true;
}

// Renames the staged copies into place: client files, launcher files, and
// the manifest last, so it never names a file that is not there yet.
static bool commitFiles(const PublishPlan& plan, const fs::path& staging,
                        std::vector<std::string>& errors) {
    fs::path clientDir = plan.outDir / "client";
    fs::path launcherDir = plan.outDir / "launcher";
    std::error_code code;
    fs::create_directories(clientDir, code);
    std::set<std::string> made;
    std::string error;
    for (size_t i = 0; i < plan.files.size(); i++) {
        const std::string& path = plan.files[i].path;
        // makeRoomFor has to run first, because it makes the folders the move needs and clears
        // what stands in the way. The first failure stops the loop; files already moved stay in
        // place.
        if (!makeRoomFor(clientDir, path, made, error) ||
            !moveReplacing(stagedFile(staging, i), clientDir / toPath(path), error)) {
            errors.push_back(shown(clientDir / toPath(path)) + ": " + error);
            return false;
        }
    }
    if (!plan.launcherFiles.files.empty() || plan.launcherFiles.replacePictures) {
        fs::create_directories(launcherDir, code);
    }
    std::set<std::string> placed;
    for (const LauncherFile& file : plan.launcherFiles.files) {
        if (!moveReplacing(stagedLauncherFile(staging, file.name), launcherDir / file.name,
                           error)) {
            errors.push_back(shown(launcherDir / file.name) + ": " + error);
            return false;
        }
        placed.insert(file.name);
    }
    // Pictures from an earlier publish that this one did not supply are deleted. If three were
    // there and two are placed now, the third goes. This follows the moves because `placed` is
    // filled by them.
    if (plan.launcherFiles.replacePictures) {
        for (const char* name : pictureNames) {
            if (!placed.count(name)) {
                fs::remove(launcherDir / name, code);
            }
        }
    }
    if (!moveReplacing(staging / "manifest.txt", plan.outDir / "manifest.txt", error)) {
        errors.push_back(shown(plan.outDir / "manifest.txt") + ": " + error);
        return false;
    }
    return true;
}

int publish(const PublishOptions& options, std::ostream& out, std::ostream& err) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    // Notes are printed even when the plan fails. Any problem ends the run before a folder is
    // made.
    PublishPlan plan = makePublishPlan(options, problems, notes);
    printAll(out, notes);
    if (!problems.empty()) {
        printAll(err, problems);
        err << "velmora-publish: " << problems.size()
            << (problems.size() == 1 ? " problem" : " problems") << "; nothing was written\n";
        return 1;
    }

    std::error_code code;
    // Remembered before the folder is made, so that a failed staging removes only an output folder
    // that this run created.
    bool outExisted = fs::exists(plan.outDir, code);
    fs::create_directories(plan.outDir, code);
    fs::path staging = plan.outDir / stagingFolderName;
    // create_directory returns false without an error code when the folder already exists. That
    // keeps two runs from sharing one staging folder, and also means a leftover one has to be
    // deleted before publishing again. A failure to make the output folder above shows up here
    // too.
    if (!fs::create_directory(staging, code)) {
        err << "velmora-publish: " << shown(staging) << ": cannot make the staging folder"
            << (code ? ": " + code.message() : std::string(" (it exists)")) << "\n";
        return 1;
    }

    std::vector<std::string> errors;
    std::vector<ManifestFile> listed;
    bool staged = stageFiles(plan, staging, listed, errors);
    // After a failed staging `listed` holds blank entries, but the text is then never written, as
    // the steps below test `staged`.
    std::string manifest = formatManifest(plan.version, listed);
    if (staged && manifest.size() > maxFetchedBytes) {
        errors.push_back("manifest.txt grew beyond what the launcher fetches while publishing");
        staged = false;
    }
    std::string error;
    if (staged && !writeFile(staging / "manifest.txt", manifest, error)) {
        errors.push_back(error);
        staged = false;
    }
    if (!staged) {
        printAll(err, errors);
        fs::remove_all(staging, code);
        if (!outExisted) {
            // remove deletes a folder only when it is empty, so the staging folder has to go
            // first.
            fs::remove(plan.outDir, code);
        }
        err << "velmora-publish: nothing was published\n";
        return 1;
    }

    if (!commitFiles(plan, staging, errors)) {
        printAll(err, errors);
        fs::remove_all(staging, code);
        err << "velmora-publish: client/ is partly updated and manifest.txt was left as it "
               "was; publish again\n";
        return 1;
    }
    // Removal waits until the new manifest is in place, because until then the old one may still
    // name these files. Both sides must use samePathKey, or a listed file could be taken for an
    // unlisted one.
    std::set<std::string> listedKeys;
    for (const ManifestFile& file : listed) {
        listedKeys.insert(samePathKey(file.path));
    }
    std::vector<std::string> failures;
    size_t removed = removeUnlisted(plan.outDir / "client", listedKeys, failures);
    fs::remove_all(staging, code);
    // A file that could not be removed is reported, but the result is still 0 because the new
    // version is already published.
    printAll(err, failures);

    uint64_t bytes = 0;
    for (const ManifestFile& file : listed) {
        bytes += file.size;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << "velmora-publish: version " << plan.version << ": " << listed.size() << " files, "
        << bytes << " bytes";
    if (removed > 0) {
        out << ", " << removed << " no longer listed removed";
    }
    out << ", in " << seconds << " s\n";
    return 0;
}
