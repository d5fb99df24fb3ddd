// The window icon painted at start-up when the icon resource is missing.
#pragma once

#include <windows.h>
#include <stdint.h>

// The logo tile over a size x size icon on a transparent ground, its emblem
// at seven tenths of the icon. emblemFont is the same handle afterwards.
HICON makeFallbackIcon(unsigned size);

// Character height (negative) of the icon's emblem font.
int fallbackEmblemHeight(unsigned size);

// Opaque alpha for every pixel with any colour bit set; pure black keeps
// alpha 0 and stays transparent. Pixels are 0xAARRGGBB.
void applyIconAlpha(uint32_t* pixels, size_t count);
