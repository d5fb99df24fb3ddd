// How an update run ended, as a kind that a front-end can act on, with the
// file, the system error and the bytes a drive lacks where they apply: the
// front-end puts it in words (the window and the console in the same
// sentence) and maps it to its exit code.
#pragma once

#include <stdint.h>

#include <string>

enum RunResult {
    RunUpToDate,
    RunUpdated,
    // The launcher's own file was confirmed and waits beside it: the
    // front-end swaps it in and restarts (applySelfUpdate).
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
    // A proxy asked for a sign-in (407), which the launcher cannot give.
    RunProxySignIn,
    RunStopped,
    // With keys: the manifest's release expired (a day of grace past its
    // expires line); nothing was taken.
    RunExpired,
};

struct RunOutcome {
    RunResult result;
    std::wstring path;          // the file concerned, as the player reads it; empty when none
    unsigned long systemError;  // the failed write's or move's error; 0 when none
    uint64_t shortfall;         // RunDiskSpace: the bytes the drive lacks
};

// Sets every field of outcome at once, so no detail of an earlier failure
// stays behind.
inline void setRunOutcome(RunOutcome* outcome, RunResult result, const std::wstring& path = {},
                          unsigned long systemError = 0, uint64_t shortfall = 0) {
    outcome->result = result;
    outcome->path = path;
    outcome->systemError = systemError;
    outcome->shortfall = shortfall;
}
