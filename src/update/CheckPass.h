// Decides which listed files differ from the manifest.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"

struct CheckResult {
    int needCount;
    uint64_t needBytes;
};

// Sets needsUpdate on every entry it reaches; ends early on stopRequested.
// Size and state cache decide on the calling thread, in manifest order; the
// files that only their content can decide are then hashed by hashThreads
// threads at once (the calling thread among them).
CheckResult runCheckPass(std::vector<ManifestEntry>& entries, int hashThreads);

// The same with one hashing thread per core.
CheckResult runCheckPass(std::vector<ManifestEntry>& entries);
