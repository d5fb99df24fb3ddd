// The window's end of a run that updated the launcher itself.
#pragma once

struct RunContext;

// Swaps in the new launcher (swapInSelfUpdate) and, once it is in place,
// starts it to take the folder over and closes this window once it holds
// the folder (or has ended, or after a bounded wait). Should it not start,
// this window stays and keeps the folder.
void applySelfUpdate(const RunContext& run);
