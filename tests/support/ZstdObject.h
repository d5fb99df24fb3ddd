// Compressed objects for tests, laid out as velmora-publish writes them:
// the file in 1 MiB zstd frames, then the seek table.
#pragma once

#include <string>
#include <vector>

#include "GameServer.h"
#include "protocol/SeekTable.h"

// The object of bytes at the level, and its frames when asked for.
std::string zstdObjectBytes(const std::string& bytes, int level = 3,
                            std::vector<SeekFrame>* frames = nullptr);

// The request target of the object of bytes.
std::string zstdObjectTarget(const std::string& bytes);

// Text-like bytes that compress to about a third, the same for the same
// size and seed.
std::string compressibleBytes(size_t size, uint32_t seed = 1);

// g.publish of files with objects and sha256 lines, each file of
// `compressed` (by index) also served compressed and its zstd line in the
// manifest. Returns the manifest.
std::string publishCompressed(GameServer& g, const std::vector<GameFile>& files, int version,
                              const std::vector<size_t>& compressed);
