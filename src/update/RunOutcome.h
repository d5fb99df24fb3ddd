// How an update run ended, as a kind that a front-end can act on, with the
// file and the system error where they apply. The window still shows the
// sentence the run formed; a console maps the kind to its exit code.
#pragma once

#include <string>

enum RunResult {
    RunUpToDate,
    RunUpdated,
    // The launcher's own file was confirmed: it swaps itself and restarts.
    RunRestarting,
    // A check-only run found listed files that differ from the manifest.
    RunDiffers,
    RunUnreachable,
    // The connection broke off while a file was downloading.
    RunConnectionLost,
    RunUnverified,
    RunOlderUpdate,
    RunDamaged,
    RunDiskSpace,
    RunNeedsRights,
    RunCannotWrite,
    RunCannotReplace,
    RunNotOnServer,
    RunServerError,
    RunStopped,
};

struct RunOutcome {
    RunResult result;
    std::wstring path;          // the file concerned, as the player reads it; empty when none
    unsigned long systemError;  // the failed write's or move's error; 0 when none
};

// Sets every field of outcome at once, so no detail of an earlier failure
// stays behind.
inline void setRunOutcome(RunOutcome* outcome, RunResult result, const std::wstring& path = {},
                          unsigned long systemError = 0) {
    outcome->result = result;
    outcome->path = path;
    outcome->systemError = systemError;
}
