// Decides which listed files differ from the manifest.
#pragma once

#include <stdint.h>

#include <vector>

#include "net/CancelToken.h"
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

// Sets needsUpdate on every entry it reaches; ends early once cancel is
// cancelled.
// Size and state cache (not for a repair) decide on the calling thread, in
// manifest order; the files that only their content can decide are then
// hashed by hashThreads threads at once (the calling thread among them).
CheckResult runCheckPass(std::vector<ManifestEntry>& entries, CheckMode mode, int hashThreads,
                         const CancelToken* cancel = nullptr);

// The same with one hashing thread per core.
CheckResult runCheckPass(std::vector<ManifestEntry>& entries, CheckMode mode,
                         const CancelToken* cancel = nullptr);

// An ordinary run's pass, trusting the cache, one hashing thread per core.
CheckResult runCheckPass(std::vector<ManifestEntry>& entries);
