/*
 * Paints the given picture, or without one a landscape built back to front: sky gradient, glow
 * rings, sun disc, then the ridges with haze between them. A ridge's outline comes from ridgeY
 * sampled at ridgeStep intervals, and depends only on the ridge number and the client size.
 */
#include "ui/Backdrop.h"

#include <math.h>

#include "app/LauncherState.h"
#include "ui/Primitives.h"

struct Ridge {
    COLORREF colour;
    float amplitude;  // fractions of the client height
    float base;
};

// Far to near.
static const Ridge ridges[RidgeCount] = {
    {RGB(0x3A, 0x3E, 0x46), 0.16f, 0.50f},
    {RGB(0x28, 0x2B, 0x31), 0.13f, 0.60f},
    {RGB(0x18, 0x1A, 0x1E), 0.11f, 0.70f},
    {RGB(0x0C, 0x0C, 0x0E), 0.08f, 0.82f},
};

// The step grows with the width, so a ridge needs at most 240 samples, within RidgeMaxSamples: a
// width of 239 gives step 1 and 240 samples, 960 gives step 5 and 193.
int ridgeStep(int W) {
    return W / 240 + 1;
}

int ridgeY(int m, int x, int W, int H) {
    // Single precision throughout, except the exponential: the skyline's
    // exact pixels depend on it.
    float t = (float)x / (float)W;
    float phi = 1.7f * (float)m;
    float s1 = sinf(6.0f * t + phi);
    float s2 = sinf(13.0f * t + 2.1f * phi);
    float s3 = sinf(31.0f * t + 0.7f * phi);
    // The exponential adds one broad hump, highest where u is zero: at t = 0.68 for ridge 0 and t
    // = 0.47 for ridge 3.
    float u = (t - 0.68f) + 0.07f * (float)m;
    float product = (-30.0f * u) * u;
    float e = (float)exp((double)product);
    float sum = 0.55f * s1 + 0.3f * s2 + 0.15f * s3 + 0.35f * e;
    // y grows downwards, so a larger sum lifts the skyline. The sum stays between -1 and 1.35,
    // which keeps ridge 0 between 0.284 and 0.66 of H.
    return (int)((ridges[m].base - sum * ridges[m].amplitude) * (float)H);
}

int ridgeSamples(int m, int W, int H, POINT* points) {
    int step = ridgeStep(W);
    int count = 0;
    for (int x = 0; x <= W && count < RidgeMaxSamples; x += step) {
        points[count].x = x;
        points[count].y = ridgeY(m, x, W, H);
        count++;
    }
    return count;
}

// A layer over the whole scene, or only where its painter draws.
static void blend(HDC dc, const RECT& client, const RECT& bounds, bool bounded, int alpha,
                  LayerPainter painter, int argument) {
    if (bounded) {
        blendLayerWithin(dc, &client, &bounds, alpha, painter, argument);
    } else {
        blendLayer(dc, &client, alpha, painter, argument);
    }
}

void paintLandscape(HDC dc, int W, int H, bool boundedLayers) {
    RECT client = {0, 0, W, H};
    fillGradientV(dc, &client, RGB(0x1E, 0x21, 0x26), RGB(0x0A, 0x0A, 0x0C));
    // Glow rings, widest first, then the disc.
    for (int k = 4; k >= 1; k--) {
        // For H = 600 this gives 60, 45, 30 and 15.
        int extra = (k * H) / 40;
        blend(dc, client, sunDiscBounds(W, H, extra), boundedLayers, 12, paintSunDisc, extra);
    }
    blend(dc, client, sunDiscBounds(W, H, 0), boundedLayers, 170, paintSunDisc, 0);

    POINT points[RidgeMaxPoints];
    for (int m = 0; m < RidgeCount; m++) {
        int count = ridgeSamples(m, W, H, points);
        // Two corners close the outline along the bottom edge, in the two places RidgeMaxPoints
        // keeps beyond the samples.
        points[count].x = W;
        points[count].y = H;
        points[count + 1].x = 0;
        points[count + 1].y = H;
        fillPolygon(dc, points, count + 2, ridges[m].colour);
        // Haze over every ridge but the nearest.
        if (m < RidgeCount - 1) {
            blend(dc, client, mistBandBounds(W, H, m), boundedLayers, 26, paintMistBands, m);
        }
    }
}

void paintBackdrop(HDC dc, int W, int H, IPicture* background, bool boundedLayers) {
    if (!background) {
        paintLandscape(dc, W, H, boundedLayers);
        return;
    }
    RECT client = {0, 0, W, H};
    drawPictureRounded(dc, background, &client, 0);
}
