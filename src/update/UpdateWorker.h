// One update run on the calling thread, for any front-end (the window's
// thread is app/WindowRun.h).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "net/CancelToken.h"
#include "update/DownloadPass.h"
#include "update/Manifest.h"
#include "update/RunContext.h"
#include "update/RunOutcome.h"

// What a run's check pass trusts: an ordinary run the state cache, a repair
// nothing but each file's content. A check-only run hashes like a repair
// and then changes nothing: no download, no state cache.
enum RunKind : uintptr_t {
    OrdinaryRun = 0,
    RepairRun = 1,
    CheckOnlyRun = 2,
};

struct RunRequest {
    RunKind kind;
    // A check-only run's manifest entries, needsUpdate set on every listed
    // file that differs (null: not wanted).
    std::vector<ManifestEntry>* checked;
};

// One run from the first request to the end, on the calling thread. It
// takes run.connections from the server's configuration and tells
// run.progress how it goes; the outcome says what it means. A run that ends cancelled
// (RunStopped) leaves the phase and the window as they are.
RunOutcome runUpdate(RunContext& run, const RunRequest& request);
