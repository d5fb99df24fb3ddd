// The window's hit regions: where every control lies for a client size,
// which region a point falls in, and the header band as the drag area.
#pragma once

#include <windows.h>

#include "app/LauncherState.h"

// The header band's height, which is also the caption drag area.
int headerHeight();

// The news panel's rectangle; banner is the shown banner's box when
// hasBanner.
RECT newsRect(int W, int H, bool hasBanner, const RECT& banner);

// The 16:9 banner box left of the link column and above the progress panel.
RECT bannerFit(int W, int H);

// Link slot i (0..5); every slot keeps its place whether or not the slots
// above it are present.
RECT linkSlotRect(int W, int slot);

// Whether Repair acts (and counts as a region) in phase: after a finished
// or a failed run.
bool repairActive(LONG phase);

// All regions for a W x H client area. Absent regions (no banner,
// a link without URL) are four zeros.
void computeLayout(int W, int H, bool hasBanner, const bool linkPresent[LinkCount],
                   RECT rects[HitRegionCount]);

// WM_SIZE: recomputes hitRects from the shared state and repaints.
void layoutWindow(HWND window, int W, int H);

// First region of hitRects, in index order, that holds the client point,
// or -1. Retry counts only while the run has failed, Repair only while it
// is active or stands for Pause or Resume.
int hitRegionAt(int x, int y);

// HTCAPTION in the header band except over a control, else HTCLIENT.
LRESULT captionHitAt(int x, int y);

// WM_NCHITTEST with screen coordinates in lParam.
LRESULT captionHitTest(HWND window, LPARAM lParam);
