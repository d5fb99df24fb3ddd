// Fetches the marked files into partial files, verifies and moves them.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"

struct HttpSession;

struct DownloadOutcome {
    int runFailed;
    int selfUpdated;
    // The pass gave up on a write that administrator rights would allow.
    int needsRights;
    wchar_t runError[600];
};

// Every request goes through session (null: each opens its own).
void runDownloadPass(HttpSession* session, std::vector<ManifestEntry>& entries, int needCount,
                     uint64_t needBytes, DownloadOutcome* outcome);
