// The window's frame: the scene painted back to front, straight or over the
// scene cache, and the backdrop and header that open it.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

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

// The ground and the backdrop over the whole client area.
void paintFrameBackdrop(HDC dc, const Scene& scene);

// Header band: shade, logo tile, title and separator. Leaves the dc with a
// transparent background for all later text.
void paintHeader(HDC dc, const Scene& scene);

// The header band's height, which is also the caption drag area.
int headerHeight();

// The logo tile in the header.
RECT logoTileRect();

// The title's area in the header.
RECT titleRect(int W);
