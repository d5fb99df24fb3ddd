// The banner carousel: the shown picture in a gold frame, with position
// dots under it when there are several.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// Draws the shown banner into its box, from the scene cache's scaled copy
// when the scene has one; nothing when no banner is shown.
void paintBanner(HDC dc, const Scene& scene);

// Everything paintBanner may draw: the frame and the row of dots.
RECT bannerBounds(const Scene& scene);

// Centre x of dot j of n under the banner box.
int bannerDotX(const RECT& banner, int j, int n);
