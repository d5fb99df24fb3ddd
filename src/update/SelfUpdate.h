// Swaps in the confirmed new launcher executable and restarts it.
#pragma once

#include <windows.h>

struct RunContext;

// Each rename of the swap: moveIntoPlace, which tests replace to make a
// rename fail.
extern DWORD (*selfUpdateMove)(const wchar_t* from, const wchar_t* to, const wchar_t* gameDir,
                               bool elevated);

// The run's launcher, in the run's game folder. A failed swap leaves the old
// executable under the launcher's name; should even that fail, the backup
// stays for the next start to put back.
void applySelfUpdate(const RunContext& run);
