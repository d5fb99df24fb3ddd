// Drawing primitives shared by every painter. Each creates and deletes its
// own GDI objects and puts back every object it selects; the geometry each
// one computes is exposed as a plain function.
#pragma once

#include <windows.h>
#include <stdint.h>

struct IPicture;

// The emblem character of the logo tile.
const wchar_t EmblemCharacter = L'\u591C';

// RoundRect over rect: solid fill, 1-pixel outline.
void drawRoundBox(HDC dc, const RECT* rect, int corner, COLORREF fill, COLORREF outline);

// Ellipse over (cx - r, cy - r, cx + r + 1, cy + r + 1).
void drawDot(HDC dc, int cx, int cy, int r, COLORREF fill, COLORREF outline);

// Polygon with fill and 1-pixel outline both of the colour.
void fillPolygon(HDC dc, const POINT* points, int count, COLORREF colour);

// Vertical two-colour gradient over rect.
void fillGradientV(HDC dc, const RECT* rect, COLORREF top, COLORREF bottom);

// Horizontal two-colour gradient clipped to a rounded rectangle (within the
// dc's own clip, which it leaves as it was).
void fillRoundGradientH(HDC dc, const RECT* rect, int corner, COLORREF left, COLORREF right);

// Darkens rect towards #0A0A0C at the given constant alpha (0..255).
void shadeRect(HDC dc, const RECT* rect, int alpha);

// Track, then a gold-ended fill for done of total.
void drawProgressBar(HDC dc, const RECT* rect, uint64_t done, uint64_t total);

// The two halves of drawProgressBar: the track changes only with the
// geometry, the fill over it with the counts.
void drawProgressTrack(HDC dc, const RECT* rect);
void drawProgressFill(HDC dc, const RECT* rect, uint64_t done, uint64_t total);

// Fill width for done of total on a track of the given width, before the
// rule that hides a fill narrower than the bar is high. 0 when total or
// done is 0; done above total fills the track.
int progressFillWidth(int width, uint64_t done, uint64_t total);

// The picture scaled to cover rect, centred, clipped to rounded corners
// (within the dc's own clip, which it leaves as it was). Leaves the dc with
// HALFTONE stretching and brush origin (0, 0). An empty rect draws nothing.
void drawPictureRounded(HDC dc, IPicture* picture, const RECT* rect, int corner);

// Renders the picture scaled to cover dw x dh at (x, y), centred, with the
// dc's stretching mode and clip.
void renderPictureCover(HDC dc, IPicture* picture, int x, int y, int dw, int dh);

// Source band of a pw x ph picture (its own units, y running upward) that
// covers a dw x dh destination without distortion; the whole picture when
// either has no area.
struct PictureCrop {
    long x;
    long y;
    long width;
    long height;  // negative: the band is given by its upper edge
};
PictureCrop pictureCrop(long pw, long ph, int dw, int dh);

// The logo tile: rounded rose box, inner border, emblem in emblemFont.
// Leaves the dc with a transparent background and text colour #F4E4CE.
void drawEmblemTile(HDC dc, const RECT* rect);

// Inset of the tile's inner border for a tile of the given width.
int emblemTileInset(int width);

// Draws opaquely on a copy of the scene; blendLayer lays the copy back.
typedef void (*LayerPainter)(HDC dc, const RECT* rect, int argument);

// The painter's drawing at constant opacity alpha/255 over the scene from
// (0, 0) to (rect->right, rect->bottom).
void blendLayer(HDC dc, const RECT* rect, int alpha, LayerPainter painter, int argument);

// blendLayer for a painter that draws only inside bounds: the layer covers
// bounds alone, and the painter still draws in the scene's coordinates.
// Pixels outside bounds are not touched at all, where blendLayer blends
// them with themselves.
void blendLayerWithin(HDC dc, const RECT* rect, const RECT* bounds, int alpha,
                      LayerPainter painter, int argument);

// Layer painter: the sun disc (argument 0) or a glow ring of that many
// extra pixels of radius.
void paintSunDisc(HDC dc, const RECT* rect, int extraRadius);
// Ellipse bounds of the disc for a W x H scene.
RECT sunDiscBounds(int W, int H, int extraRadius);

// Layer painter: mist band 0, 1 or 2, a grey haze between colours sampled
// from the layer itself.
void paintMistBands(HDC dc, const RECT* rect, int band);
// Rows of a band: haze from yA to its peak at yB, back out by yC.
struct MistRows {
    int yA;
    int yB;
    int yC;
};
MistRows mistRows(int band, int H);
// Everything paintMistBands reads and draws for a band.
RECT mistBandBounds(int W, int H, int band);
