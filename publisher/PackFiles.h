// Reading ranges of big files and writing packs.
#pragma once

#include <stdint.h>

#include <fstream>
#include <string>
#include <vector>

#include "FileOps.h"
#include "PackPlan.h"

// Shows `size` bytes of `file` from `offset` on to `observer`, in blocks.
// False when the file ends first or a read fails.
bool readRange(std::ifstream& file, uint64_t offset, uint64_t size, const BlockObserver& observer);

// Makes the new file `path` hold the pack's pieces, read from `sources`
// (one path per planned file: the copies this publish made, which nothing
// else writes, so the bytes are those its chunks were hashed from). A whole
// file's pack is a hard link to its copy where the file system allows one
// (`linked` tells), and written like the others where not.
bool writePack(const NewPack& pack, const std::vector<fs::path>& sources, const fs::path& path,
               bool& linked, std::string& error);
