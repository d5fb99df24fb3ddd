// The window's frame: the scene painted back to front, straight or over the
// scene cache, and that cache built from the scene's cached layers.
#pragma once

#include <windows.h>

#include "ui/Scene.h"
#include "ui/SceneCache.h"

// One frame of a W x H client area into dc from the shared record as it is
// now, painted straight, layer after layer; the reference the cached frame
// is held to.
void paintScene(HDC dc, int W, int H);

// The frame of scene (whose cache field names the cache to use) inside
// update: the cached layers copied from the cache, rebuilt first when they
// no longer fit the scene, then the other layers that reach into update.
// After a rebuild only a whole-client update brings the rest of dc up to
// date.
void paintCachedScene(HDC dc, const Scene& scene, const RECT& update);

// Whether the cache holds the cached layers of scene.
bool sceneCacheHolds(const SceneCache& cache, const Scene& scene);

// Paints the cached layers of scene into the cache, whose bitmap is made
// compatible with reference.
void buildSceneCache(SceneCache* cache, HDC reference, const Scene& scene);
