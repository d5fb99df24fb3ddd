// One update run on its own thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "net/CancelToken.h"
#include "update/RunContext.h"

// What a run's check pass trusts: an ordinary run the state cache, a repair
// nothing but each file's content.
enum RunKind : uintptr_t {
    OrdinaryRun = 0,
    RepairRun = 1,
};

// What a run's thread is handed: the kind of run and its token, which the
// artwork loader that the run starts shares.
struct RunRequest {
    RunKind kind;
    std::shared_ptr<CancelToken> cancel;
};

// Thread entry for _beginthreadex: takes a RunRequest made with new and
// deletes it (null is an ordinary run with a token of its own); the
// outcome shows only in LauncherState.
unsigned __stdcall updateWorker(void* request);

// A run of the game folder, the launcher and the server that start-up put
// in the launcher's record, with its connections as they are set now.
RunContext launcherRun(HttpSession* session, const std::shared_ptr<CancelToken>& cancel);

// The run on the calling thread. It takes run.connections from the
// server's configuration. False when it ended cancelled, which leaves the
// phase and the window as they are.
bool runUpdate(RunContext& run, RunKind kind);

// runUpdate in a COM apartment of its own, waking the window after a run
// that was not cancelled: what a run's thread does.
void runUpdateOnThisThread(RunContext& run, RunKind kind);

// Starts a run on a thread of its own with a new token, which
// cancelCurrentRun cancels from then on; false when no thread could be
// made.
bool startUpdateRun(RunKind kind);

// Cancels the token of the run started last: the window's close.
void cancelCurrentRun();
