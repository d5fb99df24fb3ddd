// Fetches the marked files into partial files, verifies and moves them.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"
#include "update/RunOutcome.h"

struct RunContext;

struct DownloadOutcome {
    int runFailed;
    int selfUpdated;
    // The pass gave up on a write that administrator rights would allow.
    int needsRights;
    wchar_t runError[600];
    // The same failure as a kind, for front-ends that do not show the text.
    RunOutcome failure;
};

// Into the run's game folder from its server, run.connections files at
// once; the transfers end at their next read once the run is cancelled.
void runDownloadPass(const RunContext& run, std::vector<ManifestEntry>& entries, int needCount,
                     uint64_t needBytes, DownloadOutcome* outcome);
