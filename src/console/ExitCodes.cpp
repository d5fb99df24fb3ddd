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
    case RunStopped:
        return ExitStopped;
    }
    return ExitCannotWrite;
}
