// The window's backdrop: the downloaded background picture, or a procedural
// landscape of a sun and four mountain ridges when there is none.
#pragma once

#include <windows.h>

const int RidgeCount = 4;
// Samples of one ridge, plus the two corners that close its polygon.
const int RidgeMaxSamples = 256;
const int RidgeMaxPoints = RidgeMaxSamples + 2;

struct IPicture;

// Draws the backdrop over (0, 0, W, H): the background picture scaled to
// cover it, or the landscape when there is none.
void paintBackdrop(HDC dc, int W, int H, IPicture* background, bool boundedLayers);

// Sky, sun glow, sun disc, ridges and mist for a W x H client area. With
// boundedLayers each glow, disc and mist layer is blended only where it
// draws (the same pixels at a fraction of the cost); without, over the
// whole area.
void paintLandscape(HDC dc, int W, int H, bool boundedLayers);

// Distance between ridge samples for a client width.
int ridgeStep(int W);

// Skyline height of ridge m at x.
int ridgeY(int m, int x, int W, int H);

// Skyline samples of ridge m from x = 0 in steps while x <= W, at most
// RidgeMaxSamples of them. Returns the count.
int ridgeSamples(int m, int W, int H, POINT* points);
