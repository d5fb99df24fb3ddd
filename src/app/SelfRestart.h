// The window's end of a run that updated the launcher itself.
#pragma once

struct RunContext;

// Swaps in the new launcher (swapInSelfUpdate) and, once it is in place,
// starts it and closes this window, leaving the game folder to it. Should
// it not start, this window stays and keeps the folder.
void applySelfUpdate(const RunContext& run);
