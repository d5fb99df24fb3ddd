#include "BuildScan.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>

#include "PathRules.h"
#include "PublishedTree.h"
#include "Utf8.h"
#include "WorkerPool.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

// Sorts out one folder entry: a file to publish, a folder to walk, or a
// problem. The entry's type comes with the folder listing, so a plain file
// costs no status call here.
static void takeEntry(const fs::directory_entry& entry, const std::string& relative,
                      std::vector<SourceFile>& files,
                      std::vector<std::pair<fs::path, std::string>>& folders,
                      std::vector<std::string>& problems) {
    std::error_code code;
    if (!entry.is_symlink(code)) {
        if (entry.is_directory(code)) {
            folders.emplace_back(entry.path(), relative);
            return;
        }
        if (!entry.is_regular_file(code)) {
            problems.push_back(shown(entry.path()) + ": is not a regular file");
            return;
        }
    } else {
        fs::file_status target = entry.status(code);
        if (!fs::exists(target)) {
            problems.push_back(shown(entry.path()) + ": is a link to nothing");
            return;
        }
        if (fs::is_directory(target)) {
            problems.push_back(shown(entry.path()) +
                               ": is a link to a folder, which is not followed");
            return;
        }
        if (!fs::is_regular_file(target)) {
            problems.push_back(shown(entry.path()) + ": is not a regular file");
            return;
        }
    }
    std::string problem = pathProblem(relative);
    if (!problem.empty()) {
        problems.push_back(shown(entry.path()) + ": " + problem);
        return;
    }
    SourceFile file;
    file.path = relative;
    file.source = entry.path();
    files.push_back(file);
}

// One status call per file, on all cores: on a large tree it is most of the
// walk.
static void readSizes(std::vector<SourceFile>& files, std::vector<std::string>& problems) {
    std::vector<std::string> failures(files.size());
    forEachOnAllCores(files.size(), [&](size_t i) {
        std::error_code code;
        files[i].size = fs::file_size(files[i].source, code);
        if (code) {
            failures[i] = shown(files[i].source) + ": " + code.message();
        }
    });
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            problems.push_back(failure);
        }
    }
}

std::vector<SourceFile> scanBuildFolder(const fs::path& root, std::vector<std::string>& problems) {
    std::vector<SourceFile> files;
    std::vector<std::pair<fs::path, std::string>> folders;
    folders.emplace_back(root, "");
    while (!folders.empty()) {
        std::pair<fs::path, std::string> folder = folders.back();
        folders.pop_back();
        std::error_code code;
        fs::directory_iterator it(folder.first, code);
        for (; !code && it != fs::directory_iterator(); it.increment(code)) {
            std::string name;
            if (!nameToText(it->path().filename(), name)) {
                problems.push_back(shown(it->path()) + ": the name is not valid Unicode");
                continue;
            }
            if (isCopyName(name)) {
                problems.push_back(shown(it->path()) + ": begins with \"" + copyPrefix +
                                   "\", which velmora-publish keeps for its copies");
                continue;
            }
            std::string relative = folder.second.empty() ? name : folder.second + "/" + name;
            takeEntry(*it, relative, files, folders, problems);
        }
        if (code) {
            problems.push_back(shown(folder.first) + ": cannot read the folder: " + code.message());
        }
    }
    readSizes(files, problems);
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

void findCaseCollisions(const std::vector<SourceFile>& files, std::vector<std::string>& problems) {
    std::map<std::string, std::string> fileKeys;
    std::map<std::string, std::string> folderKeys;
    for (const SourceFile& file : files) {
        std::string key = caseFoldedPath(file.path);
        for (size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            folderKeys.emplace(key.substr(0, slash), file.path.substr(0, slash));
        }
    }
    for (const SourceFile& file : files) {
        std::string key = caseFoldedPath(file.path);
        auto same = fileKeys.find(key);
        if (same != fileKeys.end()) {
            problems.push_back(shown(file.source) + ": is the same file as \"" +
                               printable(same->second) + "\" on Windows (names differ in case only)");
            continue;
        }
        fileKeys.emplace(key, file.path);
        auto folder = folderKeys.find(key);
        if (folder != folderKeys.end()) {
            problems.push_back(shown(file.source) + ": has the name of the folder \"" +
                               printable(folder->second) + "\" on Windows (names differ in case only)");
        }
    }
}
