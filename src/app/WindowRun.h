// The window's update runs: on a thread of their own, with the game folder,
// server and launcher that start-up put in the launcher's record.
#pragma once

#include <memory>

#include "net/CancelToken.h"
#include "update/RunContext.h"
#include "update/UpdateWorker.h"

struct HttpSession;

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

// Pauses (true) or resumes the run started last.
void pauseCurrentRun(bool paused);
// The token of the run started last; null before the first.
std::shared_ptr<CancelToken> currentRunToken();
