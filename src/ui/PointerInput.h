// Pointer input of the window: hover with leave tracking, the cursor, press
// with capture, release over the same region, and the banner carousel's
// timer. UI thread only.
#pragma once

#include <windows.h>

// hitRegionAt, except that a banner whose shown picture has no link counts
// as no region.
int hoverRegionAt(int x, int y);

void onMouseMove(HWND window, int x, int y);
void onMouseLeave(HWND window);
void onLeftButtonDown(HWND window, int x, int y);
void onLeftButtonUp(HWND window, int x, int y);

// WM_SETCURSOR: true when the hand was set; false leaves the message to the
// default procedure.
bool onSetCursor(LPARAM lParam);

// WM_TIMER: the next banner, unless fewer than two or the pointer rests on
// a linked banner.
void onBannerTimer(HWND window);
