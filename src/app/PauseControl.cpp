/*
 * Derives the pause control from the phase, the bytes left and the run's paused flag, and acts on
 * it. A press evaluates the state afresh rather than relying on what was last painted.
 */
#include "app/PauseControl.h"

#include "app/LauncherState.h"
#include "app/WindowRun.h"
#include "net/TextHelpers.h"

PauseControl pauseControlFor(LONG phase, uint64_t downloadBytesLeft, bool paused) {
    // The phase decides first: a paused flag offers no Resume once the run has left Working.
    if (phase != Working) {
        return PauseAbsent;
    }
    if (paused) {
        return ResumeOffered;
    }
    return downloadBytesLeft > 0 ? PauseOffered : PauseAbsent;
}

PauseControl currentPauseControl() {
    // Tests that paint a record without a run see Repair as it always was.
    std::shared_ptr<CancelToken> run = currentRunToken();
    if (!run) {
        return PauseAbsent;
    }
    bool paused = runPaused(run.get());
    uint64_t left;
    {
        // The lock covers only this copy; the phase is read atomically without it.
        StateLockHold hold;
        left = launcher.downloadBytesLeft;
    }
    return pauseControlFor(loadPhase(), left, paused);
}

bool pressPauseControl() {
    PauseControl control = currentPauseControl();
    if (control == PauseAbsent) {
        return false;
    }
    // True pauses and false resumes; PauseAbsent has already returned above.
    pauseCurrentRun(control == PauseOffered);
    postStateChanged();
    return true;
}

void formatPausedStatus(const TextSet& texts, wchar_t* dst, size_t capacity, uint64_t done,
                        uint64_t total) {
    wchar_t doneText[32];
    wchar_t totalText[32];
    formatSize(doneText, done);
    formatSize(totalText, total);
    formatWide(dst, capacity, texts.text[TextPaused], doneText, totalText);
}
