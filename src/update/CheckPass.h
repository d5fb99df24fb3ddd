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
CheckResult runCheckPass(std::vector<ManifestEntry>& entries);
