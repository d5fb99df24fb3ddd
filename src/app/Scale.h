// The window's scale factor and scaled lengths.
#pragma once

#include <windows.h>

// DPI / 96, held within 94 % of the work area for a 1000 x 620 window and
// never below 0.75.
double computeUiScale(int dpiY, const RECT& workArea);

// A length of k units at scale 1.0 in pixels: trunc(k * scale + 0.5).
int scaleLength(double scale, int k);

// scaleLength with the process's uiScale.
int S(int k);
