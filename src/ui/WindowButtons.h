// The close and minimise buttons in the header.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// The glyph of region HitClose or HitMinimize, over a box when hovered.
void paintWindowButton(HDC dc, const Scene& scene, int region);
