// The banner carousel: the shown picture in a gold frame, with position
// dots under it when there are several.
#pragma once

#include <windows.h>

// Draws the shown banner into hitRects[HitBanner]. Returns false, drawing
// nothing, when no banner can be shown in this frame.
bool paintBanner(HDC dc);

// Centre x of dot j of n under the banner box.
int bannerDotX(const RECT& banner, int j, int n);
