// Upkeep of the published client/ folder: where copies wait, what an
// earlier publish left in the way, and what is no longer listed.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "FileOps.h"

// Copies wait beside their final place, named by this prefix and a number,
// so that each moves in by a rename inside its own folder. No published
// name may begin with it.
extern const char* const copyPrefix;
bool isCopyName(const std::string& name);

struct ClientFolders {
    std::set<std::string> ready;   // relative folders known to exist
    std::vector<fs::path> created;  // made by this publish, in order
};

enum FolderResult { FoldersReady, FoldersBlocked, FoldersFailed };

// Makes the folders for `path` (manifest form) under `clientDir`. A file
// that an earlier publish left where a folder is needed blocks the way;
// with `removeInTheWay` it is removed (the new manifest cannot list it),
// otherwise the result is FoldersBlocked and nothing is touched.
FolderResult makeFoldersFor(const fs::path& clientDir, const std::string& path,
                            bool removeInTheWay, ClientFolders& folders, std::string& error);

// Removes a folder that an earlier publish left where the file `target`
// goes. True when there was one and it is gone.
bool removeFolderAt(const fs::path& target);

// Removes every file under `clientDir` whose samePathKey is not in
// `listedKeys`, and then the folders left empty. Links are removed, never
// followed. Returns how many files it removed; failures go to `failures`.
size_t removeUnlisted(const fs::path& clientDir, const std::set<std::string>& listedKeys,
                      std::vector<std::string>& failures);
