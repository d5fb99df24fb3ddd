// The close and minimise buttons in the header.
#pragma once

#include <windows.h>

// A box behind the hovered one, then both glyphs.
void paintWindowButtons(HDC dc);
