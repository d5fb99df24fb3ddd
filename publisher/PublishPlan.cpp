/*
 * Turns the command's options into a full plan of a publish, reading the disk but changing
 * nothing. makePublishPlan passes one PublishPlan through the checks in a fixed order, because
 * later ones use what earlier ones filled in: the file list feeds the collision and size checks,
 * and the version goes into the size check. A failed check adds a line to the shared `problems`
 * list and the rest still run, except that a missing build folder ends the work at once.
 */
#include "PublishPlan.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ManifestText.h"
#include "PathRules.h"
#include "Utf8.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"

const char* const stagingFolderName = ".velmora-staging";

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

// Whether `inner` is `outer` or lies under it.
static bool isWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components: with outer /a/b, the inner /a/b/c is inside, while /a/bc
    // differs at its second name and is not. Equal paths count as inside.
    auto stop = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return stop.first == outer.end();
}

static fs::path absoluteFolder(const fs::path& path) {
    std::error_code code;
    fs::path full = fs::weakly_canonical(fs::absolute(path, code), code);
    // A trailing slash leaves an empty last component, which would keep isWithin from matching
    // /a/b/ against /a/b/c; the parent path drops it.
    return full.has_filename() ? full : full.parent_path();
}

static void checkFolders(PublishPlan& plan, std::vector<std::string>& problems) {
    std::error_code code;
    fs::path build = absoluteFolder(plan.buildDir);
    fs::path out = absoluteFolder(plan.outDir);
    if (isWithin(out, build) || isWithin(build, out)) {
        problems.push_back(shown(plan.outDir) + ": OUT_DIR and BUILD_DIR must not contain each other");
    }
    fs::file_status outStatus = fs::status(plan.outDir, code);
    // An output folder that does not exist yet is no problem; only something else under that name
    // is.
    if (fs::exists(outStatus) && !fs::is_directory(outStatus)) {
        problems.push_back(shown(plan.outDir) + ": is not a folder");
        return;
    }
    for (const char* name : {"client", "launcher", "chunks"}) {
        fs::file_status status = fs::status(plan.outDir / name, code);
        if (fs::exists(status) && !fs::is_directory(status)) {
            problems.push_back(shown(plan.outDir / name) + ": is not a folder");
        }
    }
    // Looks at the entry itself, so a link that points nowhere counts as present too.
    if (fs::exists(fs::symlink_status(plan.outDir / stagingFolderName, code))) {
        problems.push_back(shown(plan.outDir / stagingFolderName) +
                           ": exists: another publish is running there, or one was stopped "
                           "(then delete it and publish again)");
    }
}

static void addLauncherExe(const std::string& given, PublishPlan& plan,
                           std::vector<std::string>& problems) {
    if (given.empty()) {
        return;
    }
    fs::path path = toPath(given);
    std::error_code code;
    if (!fs::is_regular_file(fs::status(path, code))) {
        problems.push_back(shown(path) + ": is not a file");
        return;
    }
    for (const SourceFile& file : plan.files) {
        // Compared with case folded, so a build file whose path differs from the launcher's only
        // in case is caught here as well.
        if (caseFoldedPath(file.path) == caseFoldedPath(launcherEntry)) {
            problems.push_back(shown(file.source) + ": --launcher publishes client/" +
                               launcherEntry + " as well; keep one of them");
            return;
        }
    }
    SourceFile launcher;
    launcher.path = launcherEntry;
    launcher.source = path;
    launcher.size = fs::file_size(path, code);
    plan.files.push_back(launcher);
    // The new entry was appended at the end; sorting again restores the order by path that the
    // plan promises.
    std::sort(plan.files.begin(), plan.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
}

// The given version, or one more than the version already published.
static void chooseVersion(const PublishOptions& options, PublishPlan& plan,
                          std::vector<std::string>& problems) {
    if (options.hasVersion) {
        plan.version = options.version;
        return;
    }
    // A manifest that does not exist reads as empty text, so a first publish gets version 1. After
    // a published version 41 the next is 42.
    std::ifstream in(plan.outDir / manifestName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParsedManifest published = parseManifestText(text);
    if (!published.hasVersion) {
        plan.version = 1;
        return;
    }
    // Adding one to INT32_MAX would not fit the plan's int32_t.
    if (published.version >= INT32_MAX) {
        problems.push_back(shown(plan.outDir / manifestName) +
                           ": has the highest version already; give --version");
        return;
    }
    plan.version = (int32_t)published.version + 1;
}

static void checkManifestSize(const PublishPlan& plan, std::vector<std::string>& problems) {
    std::vector<ManifestFile> listed;
    for (const SourceFile& file : plan.files) {
        // Only the length of the text matters here, so zeros of fixed length fill the two fields
        // whose values are not known before the copying.
        listed.push_back({std::string(32, '0'), file.size, file.path, std::string(64, '0')});
    }
    uint64_t size = formatManifest(plan.version, listed, true).size();
    if (size > maxFetchedBytes) {
        problems.push_back("manifest.txt would take " + std::to_string(size) +
                           " bytes; the launcher fetches at most " +
                           std::to_string(maxFetchedBytes));
    }
}

PublishPlan makePublishPlan(const PublishOptions& options, std::vector<std::string>& problems,
                            std::vector<std::string>& notes) {
    PublishPlan plan;
    plan.buildDir = toPath(options.buildDir);
    plan.outDir = toPath(options.outDir);
    std::error_code code;
    if (!fs::is_directory(fs::status(plan.buildDir, code))) {
        problems.push_back(shown(plan.buildDir) + ": is not a folder");
        return plan;
    }
    checkFolders(plan, problems);
    plan.files = scanBuildFolder(plan.buildDir, problems);
    // Must come after the scan, which assigns the whole list, and before the collision check, so
    // that the launcher is checked against the other files.
    addLauncherExe(options.launcherExe, plan, problems);
    findCaseCollisions(plan.files, problems);
    plan.launcherFiles = planLauncherFiles(options, problems, notes);
    chooseVersion(options, plan, problems);
    checkManifestSize(plan, problems);
    return plan;
}
