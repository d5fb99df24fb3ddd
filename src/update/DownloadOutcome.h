// How the download pass ended, as its transfers share it.
#pragma once

#include "update/RunOutcome.h"

struct DownloadOutcome {
    int runFailed;
    int selfUpdated;
    // Why the pass failed; a front-end puts it in words.
    RunOutcome failure;
};
