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

// Writes the pack's pieces, read from `sources` (one path per planned
// file: the copies this publish made, which nothing else writes, so the
// bytes are those its chunks were hashed from), to the new file `path`.
bool writePack(const NewPack& pack, const std::vector<fs::path>& sources, const fs::path& path,
               std::string& error);
