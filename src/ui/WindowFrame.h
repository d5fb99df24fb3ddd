// The launcher window's frames: the snapshot it last took, the scene cache
// and the back buffer, kept between paints. One launcher window per
// process; UI thread only.
#pragma once

#include <windows.h>

// Takes a new snapshot and invalidates what differs from the one before:
// the rectangles of the changed layers, or the whole window when the
// cached layers change. Called for WM_STATE_CHANGED, after pointer and
// timer changes, and at the start of every paint.
void frameStateChanged(HWND window);

// WM_PAINT: the update rectangle copied from the scene cache into the back
// buffer, the live layers drawn over it, and that rectangle copied to the
// window. Always returns 0.
LRESULT paintWindow(HWND window);

// WM_DESTROY: deletes the cache and the back buffer and drops the pictures
// of the kept snapshots.
void releaseWindowFrame();
