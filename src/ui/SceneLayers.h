// The frame back to front as one list of layers. A layer that changes only
// with the scene cache's keys is painted into the cache; every other layer
// is painted over the cache, when it reaches into the rectangle being
// repainted. A new element of the window is a new row: its painter, its
// bounds and what makes it change.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

typedef void (*LayerPaint)(HDC dc, const Scene& scene, int part);
typedef RECT (*LayerBounds)(const Scene& scene, int part);
typedef bool (*LayerChanged)(const Scene& before, const Scene& now, int part);

struct SceneLayer {
    LayerPaint paint;
    int part;  // the region or link slot of a painter that draws one of several
    // Both null for a layer of the scene cache. Otherwise everything the
    // layer may draw, and whether two scenes may draw it differently
    // (a change of its bounds counts without it).
    LayerBounds bounds;
    LayerChanged changed;
};

extern const SceneLayer sceneLayers[];
extern const int sceneLayerCount;

// Every layer in order: the frame painted straight, without a cache.
void paintSceneStraight(HDC dc, const Scene& scene);

// The cached layers in order: what the scene cache holds.
void paintCachedLayers(HDC dc, const Scene& scene);

// The other layers, in order, that reach into update, clipped to it; the dc
// holds the cached layers there.
void paintLiveLayers(HDC dc, const Scene& scene, const RECT& update);

const int MaxChangedRects = 32;

// What to repaint going from before to now, two scenes of one client size:
// -1 when the cached layers differ (the whole window), else the number of
// rectangles written to rects (at most MaxChangedRects).
int changedRects(const Scene& before, const Scene& now, RECT* rects);
