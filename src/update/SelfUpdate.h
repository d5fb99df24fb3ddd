// Swaps in the confirmed new launcher executable and restarts it.
#pragma once

struct RunContext;

// The run's launcher, in the run's game folder.
void applySelfUpdate(const RunContext& run);
