// What opens every frame: the ground with the backdrop, and the header band
// with the logo tile and the title.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// The ground and the backdrop over the whole client area.
void paintFrameBackdrop(HDC dc, const Scene& scene);

// Header band: shade, logo tile, title and separator. Leaves the dc with a
// transparent background for all later text.
void paintHeader(HDC dc, const Scene& scene);

// The logo tile in the header.
RECT logoTileRect();

// The title's area in the header.
RECT titleRect(int W);
