/*
 * Starts update runs on threads of their own and lets other code stop or pause the latest one.
 * startUpdateRun publishes a new cancel token and hands the same token to updateWorker, which
 * opens an HTTP session, builds the run's context from the launcher's record and carries the run
 * out. Cancelling and pausing act only on that shared token, never on the thread itself.
 */
#include "app/WindowRun.h"

#include <windows.h>
#include <objbase.h>
#include <process.h>

#include "app/AdminOnlyFolder.h"
#include "app/Elevation.h"
#include "app/LauncherState.h"
#include "app/SelfRestart.h"
#include "app/WindowProgress.h"
#include "net/Http.h"

RunContext launcherRun(HttpSession* session, const std::shared_ptr<CancelToken>& cancel) {
    // Both questions are settled before the lock is taken, so it is held only while the record is
    // copied.
    bool elevated = processIsElevated();
    bool forAdministrators = gameFolderForAdministratorsOnly();
    StateLockHold hold;
    RunContext run = {launcher.gameDir, launcher.selfName, launcher.selfPath, launcher.baseUrl,
                      session, launcher.connections, cancel, windowProgress(), elevated,
                      forAdministrators};
    for (int i = 0; i < launcher.mirrorCount; i++) {
        run.mirrors.push_back(launcher.mirrors[i]);
    }
    run.playerMaxRate = launcher.maxDownloadRate;
    return run;
}

void runUpdateOnThisThread(RunContext& run, RunKind kind) {
    CoInitialize(nullptr);
    RunRequest request = {kind, nullptr};
    RunOutcome outcome = runUpdate(run, request);
    if (outcome.result == RunRestarting) {
        applySelfUpdate(run);
    }
    if (outcome.result != RunStopped) {
        postStateChanged();
    }
    CoUninitialize();
}

unsigned __stdcall updateWorker(void* windowRun) {
    // This one lives on the stack and serves a null argument; only a WindowRun that was passed in
    // is deleted at the end.
    WindowRun ordinary = {OrdinaryRun, std::make_shared<CancelToken>()};
    WindowRun* asked = windowRun ? (WindowRun*)windowRun : &ordinary;
    {
        // Every request of the run goes through one session, so that its
        // connections and TLS sessions carry over from one file to the next.
        HttpSessionHold http;
        // The context borrows the session's pointer. Declared after the hold, it is destroyed
        // before it.
        RunContext run = launcherRun(http.session, asked->cancel);
        runUpdateOnThisThread(run, asked->kind);
    }
    if (windowRun) {
        delete asked;
    }
    return 0;
}

// The token of the run started last. Runs are started and the window
// closed on the window's thread, but the lock keeps that a detail.
static SRWLOCK currentRunLock = SRWLOCK_INIT;
static std::shared_ptr<CancelToken> currentRun;

bool startUpdateRun(RunKind kind) {
    WindowRun* windowRun = new WindowRun{kind, std::make_shared<CancelToken>()};
    AcquireSRWLockExclusive(&currentRunLock);
    // Published before the thread exists, so a cancel that follows at once already reaches this
    // run.
    currentRun = windowRun->cancel;
    ReleaseSRWLockExclusive(&currentRunLock);
    uintptr_t thread = _beginthreadex(nullptr, 0, updateWorker, windowRun, 0, nullptr);
    if (!thread) {
        // Once a thread has started, windowRun belongs to it; only on failure is it still ours to
        // delete.
        delete windowRun;
        return false;
    }
    CloseHandle((HANDLE)thread);
    return true;
}

std::shared_ptr<CancelToken> currentRunToken() {
    AcquireSRWLockExclusive(&currentRunLock);
    std::shared_ptr<CancelToken> cancel = currentRun;
    ReleaseSRWLockExclusive(&currentRunLock);
    return cancel;
}

void cancelCurrentRun() {
    // Our own reference keeps the token alive even if a new run replaces currentRun meanwhile.
    std::shared_ptr<CancelToken> cancel = currentRunToken();
    if (cancel) {
        cancelRun(cancel.get());
    }
}

void pauseCurrentRun(bool paused) {
    std::shared_ptr<CancelToken> cancel = currentRunToken();
    if (cancel) {
        pauseRun(cancel.get(), paused);
    }
}
