// One update run on its own thread.
#pragma once

#include <stdint.h>

// What a run's check pass trusts: an ordinary run the state cache, a repair
// nothing but each file's content.
enum RunKind : uintptr_t {
    OrdinaryRun = 0,
    RepairRun = 1,
};

// Thread entry for _beginthreadex, with the RunKind as its argument (null
// is an ordinary run); the outcome shows only in LauncherState.
unsigned __stdcall updateWorker(void* kind);
