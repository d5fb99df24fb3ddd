// Upkeep of the published client/ folder across publishes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "FileOps.h"

// Makes the folders for `path` (manifest form) under `clientDir`. What an
// earlier publish left in the way (a file where a folder is needed, a
// folder where the file goes) is removed: the new manifest cannot list it.
// `made` remembers folders already made.
bool makeRoomFor(const fs::path& clientDir, const std::string& path, std::set<std::string>& made,
                 std::string& error);

// Removes every file under `clientDir` whose samePathKey is not in
// `listedKeys`, and then the folders left empty. Links are removed, never
// followed. Returns what it removed; failures go to `failures`.
size_t removeUnlisted(const fs::path& clientDir, const std::set<std::string>& listedKeys,
                      std::vector<std::string>& failures);
