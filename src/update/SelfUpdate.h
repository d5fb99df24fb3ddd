// Swaps in the confirmed new launcher executable; restarting it is the
// front-end's (app/SelfRestart.h).
#pragma once

#include <windows.h>

struct RunContext;

// Each rename of the swap: moveIntoPlace, which tests replace to make a
// rename fail.
extern DWORD (*selfUpdateMove)(const wchar_t* from, const wchar_t* to, const wchar_t* gameDir,
                               bool elevated);

// The run's launcher, in the run's game folder. A failed swap reports its
// status line and leaves the old executable under the launcher's name;
// should even that fail, the backup stays for the next start to put back.
// True when the new executable is in place.
bool swapInSelfUpdate(const RunContext& run);
