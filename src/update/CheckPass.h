// Decides which listed files differ from the manifest.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"

struct RunContext;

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

// Sets needsUpdate on every entry it reaches, for the files of the run's
// game folder; ends early once the run is cancelled.
// Size and state cache (not for a repair) decide on the calling thread, in
// manifest order; the files that only their content can decide are then
// hashed by hashThreads threads at once (the calling thread among them).
CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries,
                         CheckMode mode, int hashThreads);

// The same with one hashing thread per core.
CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries,
                         CheckMode mode);

// An ordinary run's pass, trusting the cache, one hashing thread per core.
CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries);
