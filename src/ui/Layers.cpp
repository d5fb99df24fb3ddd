/*
 * Blends painted layers into a scene: the target is copied to a memory bitmap, a painter draws
 * over the copy, and AlphaBlend mixes it back at one constant alpha, so pixels the painter leaves
 * alone stay as they were. The sun and mist functions fit as painters, and their bounds functions
 * use the same geometry as the painting, so the two must change together.
 */
#include "ui/Primitives.h"

#include "ui/GdiSelect.h"

void blendLayer(HDC dc, const RECT* rect, int alpha, LayerPainter painter, int argument) {
    // The layer always starts at the origin; callers pass the client area.
    int width = rect->right;
    int height = rect->bottom;
    HDC layer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    {
        // The block ends the selection before DeleteObject, because GDI does not delete a bitmap
        // that is still selected into a DC.
        GdiSelect selected(layer, bitmap, false);
        BitBlt(layer, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        RECT area = *rect;
        painter(layer, &area, argument);
        // Only the low byte counts, so alpha has to be 0 to 255; 256 would wrap to 0 and show
        // nothing.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)(alpha & 0xFF), 0};
        AlphaBlend(dc, 0, 0, width, height, layer, 0, 0, width, height, blend);
    }
    DeleteObject(bitmap);
    DeleteDC(layer);
}

void blendLayerWithin(HDC dc, const RECT* rect, const RECT* bounds, int alpha,
                      LayerPainter painter, int argument) {
    RECT area;
    if (!IntersectRect(&area, bounds, rect)) {
        return;
    }
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    HDC layer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    {
        GdiSelect selected(layer, bitmap, false);
        // The painter draws in the scene's coordinates.
        SetViewportOrgEx(layer, -area.left, -area.top, nullptr);
        BitBlt(layer, area.left, area.top, width, height, dc, area.left, area.top, SRCCOPY);
        // The painter gets the whole scene rectangle, not the cut one, so its geometry comes out
        // the same as in a full repaint.
        RECT scene = *rect;
        painter(layer, &scene, argument);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)(alpha & 0xFF), 0};
        AlphaBlend(dc, area.left, area.top, width, height, layer, area.left, area.top, width,
                   height, blend);
    }
    DeleteObject(bitmap);
    DeleteDC(layer);
}

RECT sunDiscBounds(int W, int H, int extraRadius) {
    // For W = 1000, H = 600 and no extra radius, r is 54 around (740, 156), giving the box 686,
    // 102, 794, 210.
    int r = H / 11 + extraRadius;
    int cx = W * 74 / 100;
    int cy = H * 26 / 100;
    RECT bounds = {cx - r, cy - r, cx + r, cy + r};
    return bounds;
}

void paintSunDisc(HDC dc, const RECT* rect, int extraRadius) {
    COLORREF colour = extraRadius == 0 ? RGB(0xD6, 0xD0, 0xBE) : RGB(0x78, 0x74, 0x68);
    GdiSelect brush(dc, solidBrush(colour), true);
    GdiSelect pen(dc, solidPen(colour), true);
    RECT disc = sunDiscBounds(rect->right, rect->bottom, extraRadius);
    Ellipse(dc, disc.left, disc.top, disc.right, disc.bottom);
}

RECT mistBandBounds(int W, int H, int band) {
    MistRows rows = mistRows(band, H);
    // The painter reads the colours at yA and yC, and fills from yA to yC.
    RECT bounds = {0, rows.yA, W, rows.yC + 1};
    return bounds;
}

MistRows mistRows(int band, int H) {
    // Single precision on purpose: the rows are part of the look.
    float b = 0.1f * (float)band;
    float h = (float)H;
    MistRows rows;
    // Band 0 at H = 601 gives the rows 240, 300 and 384.
    rows.yA = (int)((0.4f + b) * h);
    rows.yB = (int)((0.5f + b) * h);
    rows.yC = (int)((0.64f + b) * h);
    return rows;
}

void paintMistBands(HDC dc, const RECT* rect, int band) {
    int W = rect->right;
    MistRows rows = mistRows(band, rect->bottom);
    // Both colours are read before the fills, since the first fill starts on row yA. Column W / 2
    // must lie inside the DC at both rows, or GetPixel returns CLR_INVALID.
    COLORREF above = GetPixel(dc, W / 2, rows.yA);
    COLORREF below = GetPixel(dc, W / 2, rows.yC);
    COLORREF mist = RGB(0x78, 0x7A, 0x7C);
    RECT rise = {0, rows.yA, W, rows.yB};
    RECT fall = {0, rows.yB, W, rows.yC};
    fillGradientV(dc, &rise, above, mist);
    fillGradientV(dc, &fall, mist, below);
}
