// Drawing primitives shared by every painter. Each creates and deletes its
// own GDI objects and restores what it selects.
#pragma once

#include <windows.h>

// The emblem character of the logo tile.
const wchar_t EmblemCharacter = L'\u591C';

// The logo tile: rounded rose box, inner border, emblem in emblemFont.
void drawEmblemTile(HDC dc, const RECT* rect);

// Inset of the tile's inner border for a tile of the given width.
int emblemTileInset(int width);
