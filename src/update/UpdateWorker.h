// One update run: on the calling thread for any front-end, or on a thread of
// its own for the window.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/DownloadPass.h"
#include "update/Manifest.h"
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
    // The window's background and banners, fetched beside the run.
    bool loadArtwork;
    // Told of every file the download pass starts (null: nobody).
    const FileStartSink* started;
    // A check-only run's manifest entries, needsUpdate set on every listed
    // file that differs (null: not wanted).
    std::vector<ManifestEntry>* checked;
};

// One run from the first request to the end, on the calling thread. The
// global record shows it as the window reads it; the status line keeps the
// sentence the window shows, the outcome says what it means.
RunOutcome runUpdate(const RunRequest& request);

// The window's run, artwork included, as a thread entry for _beginthreadex
// with the RunKind as its argument (null is an ordinary run); the outcome
// shows only in LauncherState.
unsigned __stdcall updateWorker(void* kind);
