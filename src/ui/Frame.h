// The window's paint handler: the whole client area drawn back to front
// into a back buffer, then copied to the window in one operation.
#pragma once

#include <windows.h>

// WM_PAINT. Always returns 0.
LRESULT paintWindow(HWND window);

// One frame of a W x H client area into dc, without a window: the back
// buffer of paintWindow, or any memory bitmap of that size.
void paintScene(HDC dc, int W, int H);

// The header band's height, which is also the caption drag area.
int headerHeight();

// The logo tile in the header.
RECT logoTileRect();

// The title's area in the header.
RECT titleRect(int W);
