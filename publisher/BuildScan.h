// The game files of a build folder, as the manifest will list them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "FileOps.h"

struct SourceFile {
    std::string path;  // manifest form: UTF-8 (native bytes on Linux), "/" separators
    fs::path source;
    uint64_t size = 0;
};

// Walks `root` (following links to files, not to folders) and returns its
// files sorted by path. Adds one problem text per file that cannot be
// published as it is.
std::vector<SourceFile> scanBuildFolder(const fs::path& root, std::vector<std::string>& problems);

// Adds a problem for every file that Windows would take for another listed
// file or for a listed folder (names that differ only in letter case).
void findCaseCollisions(const std::vector<SourceFile>& files, std::vector<std::string>& problems);
