// Decides which listed files differ from the manifest.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"

struct CheckResult {
    int needCount;
    uint64_t needBytes;
};

// How far the pass trusts the state cache: a repair hashes every listed
// file whose size matches, whatever the cache says.
enum CheckMode {
    CheckTrustingCache,
    CheckEveryFile,
};

// Sets needsUpdate on every entry it reaches; ends early on stopRequested.
CheckResult runCheckPass(std::vector<ManifestEntry>& entries, CheckMode mode);

// The pass of an ordinary run, trusting the cache.
CheckResult runCheckPass(std::vector<ManifestEntry>& entries);
