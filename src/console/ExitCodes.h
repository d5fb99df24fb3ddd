// The console front-end's exit codes, one for each way a run can end that
// a script may want to tell apart.
#pragma once

#include "update/RunOutcome.h"

enum ExitCode {
    ExitOk = 0,  // up to date, updated, or (--verify-only) every file matches
    ExitBadFolder = 1,
    ExitUsage = 2,
    ExitUnreachable = 3,
    ExitUnverified = 4,  // not signed by a trusted key, or older than the game
    ExitDamaged = 5,
    ExitDiskSpace = 6,
    ExitNeedsRights = 7,
    ExitCannotWrite = 8,
    ExitServerError = 9,
    ExitStopped = 10,
    ExitDiffers = 11,
    ExitFolderBusy = 12,
    ExitProxySignIn = 13,
    ExitExpired = 14,  // the server's signed release has expired
};

// One past the highest code.
const int ExitCodeCount = 15;

ExitCode exitCodeFor(RunResult result);

// What the code says, as the console's last line puts it.
const wchar_t* exitCodeMeaning(ExitCode code);
