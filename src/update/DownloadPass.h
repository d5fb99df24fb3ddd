// Fetches the marked files into partial files, verifies and moves them.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"
#include "update/RunOutcome.h"

struct HttpSession;

struct DownloadOutcome {
    int runFailed;
    int selfUpdated;
    // The pass gave up on a write that administrator rights would allow.
    int needsRights;
    wchar_t runError[600];
    // The same failure as a kind, for front-ends that do not show the text.
    RunOutcome failure;
};

// Told of every file the pass starts, on the transfer's thread, outside
// any lock: its number among the count the pass fetches, and its path.
struct FileStartSink {
    void (*fileStarted)(void* context, int number, int count, const wchar_t* path);
    void* context;
};

// Every request goes through session (null: each opens its own).
void runDownloadPass(HttpSession* session, std::vector<ManifestEntry>& entries, int needCount,
                     uint64_t needBytes, DownloadOutcome* outcome,
                     const FileStartSink* started = nullptr);
