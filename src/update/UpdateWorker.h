// One update run: on the calling thread for any front-end, or on a thread of
// its own for the window.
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
    // The window's background and banners, fetched beside the run.
    bool loadArtwork;
    // A check-only run's manifest entries, needsUpdate set on every listed
    // file that differs (null: not wanted).
    std::vector<ManifestEntry>* checked;
};

// One run from the first request to the end, on the calling thread. It
// takes run.connections from the server's configuration and tells
// run.progress how it goes; the outcome says what it means. A run that ends cancelled
// (RunStopped) leaves the phase and the window as they are.
RunOutcome runUpdate(RunContext& run, const RunRequest& request);

// A run of the game folder, the launcher and the server that start-up put
// in the launcher's record, with its connections as they are set now,
// reporting to the window.
RunContext launcherRun(HttpSession* session, const std::shared_ptr<CancelToken>& cancel);

// The window's run of this kind, artwork included, in a COM apartment of
// its own, waking the window after a run that was not cancelled: what a
// run's thread does.
void runUpdateOnThisThread(RunContext& run, RunKind kind);

// Thread entry for _beginthreadex: takes a WindowRun made with new and
// deletes it (null is an ordinary run with a token of its own); the
// outcome shows only in LauncherState.
unsigned __stdcall updateWorker(void* windowRun);

// What the window's run thread is handed: the kind of run and its token,
// which the artwork loader that the run starts shares.
struct WindowRun {
    RunKind kind;
    std::shared_ptr<CancelToken> cancel;
};

// Starts a run on a thread of its own with a new token, which
// cancelCurrentRun cancels from then on; false when no thread could be
// made.
bool startUpdateRun(RunKind kind);

// Cancels the token of the run started last: the window's close.
void cancelCurrentRun();
