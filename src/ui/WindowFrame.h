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

// Frames for state changes come at most this often; more would only show
// what no one can read, at the expense of the run that makes the changes.
const DWORD StateFrameMs = 16;

// The timer that brings a state frame held back by StateFrameMs.
const UINT_PTR StateFrameTimer = 2;

// How long a WM_STATE_CHANGED at tick now waits when the last state frame
// was taken at tick last: 0 for at once.
DWORD stateFrameDelay(DWORD now, DWORD last);

// WM_STATE_CHANGED: takes the pending post and a new snapshot, unless the
// last state frame is too recent; then the post stays pending (nobody posts
// again) and StateFrameTimer takes it when the time has come.
void onStateChanged(HWND window);

// WM_TIMER of StateFrameTimer.
void onStateFrameTimer(HWND window);

// WM_PAINT: the update rectangle copied from the scene cache into the back
// buffer, the live layers drawn over it, and that rectangle copied to the
// window. Always returns 0.
LRESULT paintWindow(HWND window);

// WM_DESTROY: deletes the cache and the back buffer and drops the pictures
// of the kept snapshots.
void releaseWindowFrame();
