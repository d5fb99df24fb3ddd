/*
 * Draws the basic shapes of the window with GDI: outlined boxes, dots, polygons, gradients,
 * shades, progress bars and the logo tile. Brushes, pens and fonts are held by scoped GdiSelect
 * objects, so a selection lasts only until the end of its block. Both gradients go through
 * gradientRect, and a progress bar is a rounded track with a rounded gradient over it, whose width
 * comes from progressFillWidth.
 */
#include "ui/Primitives.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/GdiSelect.h"

void drawRoundBox(HDC dc, const RECT* rect, int corner, COLORREF fill, COLORREF outline) {
    GdiSelect brush(dc, solidBrush(fill), true);
    GdiSelect pen(dc, solidPen(outline), true);
    RoundRect(dc, rect->left, rect->top, rect->right, rect->bottom, corner, corner);
}

void drawDot(HDC dc, int cx, int cy, int r, COLORREF fill, COLORREF outline) {
    GdiSelect brush(dc, solidBrush(fill), true);
    GdiSelect pen(dc, solidPen(outline), true);
    // GDI leaves out the right and bottom edge, hence the added 1: cx 10 with r 3 covers columns 7
    // to 13, which is centred on 10.
    Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
}

void fillPolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
    GdiSelect brush(dc, solidBrush(colour), true);
    GdiSelect pen(dc, solidPen(colour), true);
    Polygon(dc, points, count);
}

// GradientFill takes each channel in the high byte of 16 bits.
static TRIVERTEX vertex(LONG x, LONG y, COLORREF colour) {
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    v.Red = (COLOR16)(GetRValue(colour) << 8);
    v.Green = (COLOR16)(GetGValue(colour) << 8);
    v.Blue = (COLOR16)(GetBValue(colour) << 8);
    v.Alpha = 0;
    return v;
}

static void gradientRect(HDC dc, const RECT* rect, COLORREF from, COLORREF to, ULONG mode) {
    TRIVERTEX vertices[2] = {vertex(rect->left, rect->top, from),
                             vertex(rect->right, rect->bottom, to)};
    // The one rectangle is given by the indices of its upper left and lower right vertex.
    GRADIENT_RECT joint = {0, 1};
    GradientFill(dc, vertices, 2, &joint, 1, mode);
}

void fillGradientV(HDC dc, const RECT* rect, COLORREF top, COLORREF bottom) {
    gradientRect(dc, rect, top, bottom, GRADIENT_FILL_RECT_V);
}

void fillRoundGradientH(HDC dc, const RECT* rect, int corner, COLORREF left, COLORREF right) {
    // A region made this way comes out one pixel short on the right and bottom compared with
    // RoundRect, so both edges are moved out by one.
    GdiClip clip(dc, CreateRoundRectRgn(rect->left, rect->top, rect->right + 1,
                                        rect->bottom + 1, corner, corner));
    gradientRect(dc, rect, left, right, GRADIENT_FILL_RECT_H);
}

void shadeRect(HDC dc, const RECT* rect, int alpha) {
    // One pixel stretched over the rectangle, instead of a bitmap its size.
    HDC source = CreateCompatibleDC(dc);
    HBITMAP pixel = CreateCompatibleBitmap(dc, 1, 1);
    {
        // The block ends the selection before the bitmap is deleted, because GDI does not delete a
        // bitmap that is still selected into a device context.
        GdiSelect selected(source, pixel, false);
        SetPixel(source, 0, 0, RGB(0x0A, 0x0A, 0x0C));
        // Without AC_SRC_ALPHA only the constant alpha counts: 175 leaves 80/255 of the backdrop,
        // about 31 percent, and 255 covers it fully.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)alpha, 0};
        AlphaBlend(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   source, 0, 0, 1, 1, blend);
    }
    DeleteObject(pixel);
    DeleteDC(source);
}

int progressFillWidth(int width, uint64_t done, uint64_t total) {
    if (total == 0 || done == 0) {
        return 0;
    }
    uint64_t shown = done < total ? done : total;
    // The product is formed in double, since width times a large byte count could overflow 64
    // bits. The result is cut down: width 401 at 1 of 2 gives 200.
    return (int)((double)width * (double)shown / (double)total);
}

void drawProgressTrack(HDC dc, const RECT* rect) {
    drawRoundBox(dc, rect, S(3), RGB(0x06, 0x06, 0x08), RGB(0x60, 0x4E, 0x2E));
}

void drawProgressBar(HDC dc, const RECT* rect, uint64_t done, uint64_t total) {
    drawProgressTrack(dc, rect);
    drawProgressFill(dc, rect, done, total);
}

void drawProgressFill(HDC dc, const RECT* rect, uint64_t done, uint64_t total) {
    int fill = progressFillWidth(rect->right - rect->left, done, total);
    int h = rect->bottom - rect->top;
    // A fill narrower than the bar is high could not have round ends.
    if (fill == 0 || fill < h) {
        return;
    }
    RECT filled = {rect->left, rect->top, rect->left + fill, rect->bottom};
    // The corner size equals the height, so the ends are half circles. The gradient spans only the
    // filled part, so its gold end moves along with the progress.
    fillRoundGradientH(dc, &filled, h, RGB(0x9E, 0x1E, 0x1E), RGB(0xCE, 0xA8, 0x5C));
}

int emblemTileInset(int width) {
    // The added 1 keeps the border off the edge of very small tiles: width 54 gives 7, width 8
    // gives 1.
    return width / 9 + 1;
}

void drawEmblemTile(HDC dc, const RECT* rect) {
    drawRoundBox(dc, rect, 4, RGB(0xD2, 0x4A, 0x7C), RGB(0x80, 0x22, 0x48));

    int k = emblemTileInset(rect->right - rect->left);
    {
        GdiSelect pen(dc, solidPen(RGB(0xEC, 0xD6, 0xBE)), true);
        GdiSelect brush(dc, GetStockObject(NULL_BRUSH), false);
        Rectangle(dc, rect->left + k, rect->top + k, rect->right - k, rect->bottom - k);
    }

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xF4, 0xE4, 0xCE));
    GdiSelect font(dc, launcher.emblemFont, false);
    wchar_t glyph[2] = {EmblemCharacter, 0};
    RECT area = *rect;
    DrawTextW(dc, glyph, 1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
