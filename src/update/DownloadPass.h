// Fetches the marked files into partial files, verifies and moves them.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/DownloadOutcome.h"
#include "update/Manifest.h"

struct RunContext;

// Into the run's game folder from its server, run.connections files at
// once; the transfers end at their next read once the run is cancelled.
void runDownloadPass(const RunContext& run, std::vector<ManifestEntry>& entries, int needCount,
                     uint64_t needBytes, DownloadOutcome* outcome);
