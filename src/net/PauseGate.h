// Where a transfer of a paused run waits to go on.
#pragma once

#include "net/CancelToken.h"

// Returns once the run is neither paused nor cancelled: true to go on,
// false when it was cancelled (the window's close wakes a paused run too).
bool waitWhilePaused(const CancelToken* cancel);
