/*
 * Reduces a run's result to the process's exit code and gives each code its closing sentence.
 * Several results share a code where the sentence covers them all, so the mapping cannot be turned
 * back into a result. A new code needs its place in the enum, the count and the table of meanings
 * alike.
 */
#include "console/ExitCodes.h"

ExitCode exitCodeFor(RunResult result) {
    switch (result) {
    case RunUpToDate:
    case RunUpdated:
    case RunRestarting:
        return ExitOk;
    case RunDiffers:
        return ExitDiffers;
    case RunUnreachable:
    case RunConnectionLost:
        return ExitUnreachable;
    case RunUnverified:
    case RunOlderUpdate:
        return ExitUnverified;
    case RunDamaged:
        return ExitDamaged;
    case RunDiskSpace:
        return ExitDiskSpace;
    case RunNeedsRights:
        return ExitNeedsRights;
    case RunCannotWrite:
    case RunCannotReplace:
        return ExitCannotWrite;
    case RunNotOnServer:
    case RunServerError:
        return ExitServerError;
    case RunProxySignIn:
        return ExitProxySignIn;
    case RunStopped:
        return ExitStopped;
    case RunExpired:
        return ExitExpired;
    }
    // Reached only by a value that no case lists; it is reported as a failure, never as success.
    return ExitCannotWrite;
}

const wchar_t* exitCodeMeaning(ExitCode code) {
    // The code is the index, so the order must follow ExitCode: ExitStopped is 10 and picks the
    // eleventh sentence. A sentence left out would shift the later ones and leave the last entry
    // null.
    static const wchar_t* const meanings[ExitCodeCount] = {
        L"the game is up to date",
        L"the game folder cannot be used",
        L"bad arguments",
        L"the update server cannot be reached",
        L"the update could not be verified or is older than the game",
        L"a file was damaged while downloading",
        L"not enough disk space",
        L"the game folder needs administrator rights",
        L"a file of the game folder cannot be written",
        L"the server lacks a file or answered with an error",
        L"stopped; partial files are kept for the next run",
        L"files differ from the manifest",
        L"a launcher or updater already runs in this folder",
        L"the proxy server asks for a sign-in",
        L"the update server's release has expired",
    };
    return code >= 0 && code < ExitCodeCount ? meanings[code] : L"";
}
