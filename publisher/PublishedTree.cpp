/*
 * Prepares and tidies the folder tree that a publish writes into. makeFoldersFor and
 * removeFolderAt clear the way when a file has become a folder or the reverse, and removeUnlisted
 * sweeps out what the new list does not name. Entries inside the tree are examined without
 * following links, so a link to a folder is handled as a file and what it points to is left alone.
 */
#include "PublishedTree.h"

#include <string.h>

#include <system_error>

#include "Utf8.h"

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

const char* const copyPrefix = ".velmora-publish-";

bool isCopyName(const std::string& name) {
    // A name shorter than the prefix compares unequal, so it needs no length check.
    return name.compare(0, strlen(copyPrefix), copyPrefix) == 0;
}

FolderResult makeFoldersFor(const fs::path& clientDir, const std::string& path,
                            bool removeInTheWay, ClientFolders& folders, std::string& error) {
    std::error_code code;
    // Walks the parent folders from the top: for a/b/c.txt it visits a, then a/b, and leaves the
    // file name out. `ready` spares later paths the same disk checks.
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string relative = path.substr(0, slash);
        if (folders.ready.count(relative)) {
            continue;
        }
        fs::path folder = clientDir / toPath(relative);
        fs::file_status status = fs::symlink_status(folder, code);
        if (fs::exists(status) && !fs::is_directory(status)) {
            if (!removeInTheWay) {
                // Nothing was made by this call yet: a folder made just above would be empty and
                // could hold nothing in the way.
                return FoldersBlocked;
            }
            // The result is not tested here; if the entry is still there, create_directory below
            // does not succeed and that is reported.
            fs::remove(folder, code);
        }
        if (!fs::is_directory(fs::symlink_status(folder, code))) {
            if (!fs::create_directory(folder, code)) {
                error = shown(folder) + ": cannot make the folder: " + code.message();
                return FoldersFailed;
            }
            folders.created.push_back(folder);
        }
        folders.ready.insert(relative);
    }
    return FoldersReady;
}

bool removeFolderAt(const fs::path& target) {
    std::error_code code;
    // False means either that no folder was there or, from the return below, that removing it
    // failed.
    if (!fs::is_directory(fs::symlink_status(target, code))) {
        return false;
    }
    fs::remove_all(target, code);
    return !code;
}

// Returns whether the folder is empty afterwards.
static bool sweepFolder(const fs::path& folder, const std::string& relative,
                        const std::set<std::string>& listedKeys, size_t& removed,
                        std::vector<std::string>& failures) {
    // Read the whole folder first: it changes while we remove.
    std::vector<fs::directory_entry> entries;
    std::error_code code;
    fs::directory_iterator it(folder, code);
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
        entries.push_back(*it);
    }
    if (code) {
        failures.push_back(shown(folder) + ": cannot read the folder: " + code.message());
        // Reporting the folder as not empty keeps its parents from being removed.
        return false;
    }
    bool empty = true;
    for (const fs::directory_entry& entry : entries) {
        std::string name;
        bool named = nameToText(entry.path().filename(), name);
        std::string path = relative.empty() ? name : relative + "/" + name;
        std::error_code entryCode;
        if (fs::is_directory(entry.symlink_status(entryCode))) {
            bool emptied = sweepFolder(entry.path(), path, listedKeys, removed, failures);
            // One listed file keeps its whole chain of parents: with a/b/c.txt listed, the sweep
            // of a/b returns false, then so does that of a.
            if (!emptied || !fs::remove(entry.path(), entryCode)) {
                empty = false;
            }
            continue;
        }
        // Files are matched by key, not by spelling. A name that cannot be turned into text cannot
        // be listed, so it is removed.
        if (named && listedKeys.count(samePathKey(path))) {
            empty = false;
            continue;
        }
        if (fs::remove(entry.path(), entryCode)) {
            removed++;
        } else {
            failures.push_back(shown(entry.path()) + ": cannot remove: " + entryCode.message());
            empty = false;
        }
    }
    return empty;
}

size_t removeUnlisted(const fs::path& clientDir, const std::set<std::string>& listedKeys,
                      std::vector<std::string>& failures) {
    size_t removed = 0;
    std::error_code code;
    if (fs::is_directory(clientDir, code)) {
        // The result is ignored because `clientDir` itself stays even when it ends up empty.
        sweepFolder(clientDir, "", listedKeys, removed, failures);
    }
    return removed;
}
