// What a failed write in the game folder means: a folder that needs
// administrator rights, or a problem with the file the write was meant for.
#pragma once

#include <windows.h>

#include "update/RunOutcome.h"

struct RunContext;

// Whether a write that failed with error could succeed with administrator
// rights: ERROR_ACCESS_DENIED alone. A file in use (sharing or lock
// violation) or a full drive stays what it is.
bool errorCallsForRights(DWORD error);

// Whether a move over target that failed with error did so for want of
// rights: a running program's file refuses a replacing move with
// ERROR_ACCESS_DENIED too, but still opens for deletion.
bool moveCallsForRights(const wchar_t* target, DWORD error);

// What a write that failed with error ends the run as: RunNeedsRights,
// which Retry answers by updating as administrator, when error calls for
// rights, the run is not already elevated and the game folder is for
// administrators alone; else otherwise.
RunResult writeFailureResult(const RunContext& run, DWORD error, RunResult otherwise);
