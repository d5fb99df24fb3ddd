/*
 * Paints the emblem tile into a 32-bit bitmap in memory and turns that into an icon. Plain GDI
 * drawing does not maintain the alpha byte, so the pixels start as zero and applyIconAlpha makes
 * the painted ones opaque afterwards. The order matters: draw, flush, set alpha, detach the
 * bitmap, then build the icon.
 */
#include "art/FallbackIcon.h"

#include <string.h>

#include "app/LauncherState.h"
#include "ui/Primitives.h"

int fallbackEmblemHeight(unsigned size) {
    // Size 32 gives 224 / 10 = 22, so -22. The cast comes before the minus because size is
    // unsigned.
    return -(int)((7 * size) / 10);
}

void applyIconAlpha(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; i++) {
        // 0x00102030 becomes 0xFF102030, while 0x00000000 is left alone.
        if (pixels[i] & 0x00FFFFFFu) {
            pixels[i] |= 0xFF000000u;
        }
    }
}

HICON makeFallbackIcon(unsigned size) {
    BITMAPV5HEADER header;
    memset(&header, 0, sizeof(header));
    header.bV5Size = sizeof(header);
    header.bV5Width = (LONG)size;
    header.bV5Height = -(LONG)size;  // rows run top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(screen, (BITMAPINFO*)&header, DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    ReleaseDC(nullptr, screen);
    // Either object may exist without the other, so each is checked before it is freed.
    if (!memory || !colour || !bits) {
        if (colour) {
            DeleteObject(colour);
        }
        if (memory) {
            DeleteDC(memory);
        }
        return nullptr;
    }

    HGDIOBJ previous = SelectObject(memory, colour);
    uint32_t* pixels = (uint32_t*)bits;
    size_t count = (size_t)size * size;
    memset(pixels, 0, count * 4);

    // The tile reads emblemFont: lend it an icon-sized font for the call.
    HFONT font = CreateFontW(fallbackEmblemHeight(size), 0, 0, 0, 700, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"KaiTi");
    HFONT kept = launcher.emblemFont;
    launcher.emblemFont = font;
    RECT tile = {0, 0, (LONG)size, (LONG)size};
    drawEmblemTile(memory, &tile);
    launcher.emblemFont = kept;
    if (font) {
        DeleteObject(font);
    }
    // GDI may still hold batched drawing calls; they must reach the bitmap before its memory is
    // read directly.
    GdiFlush();
    applyIconAlpha(pixels, count);

    // A bitmap should not stay selected in a device context while an icon is made from it.
    SelectObject(memory, previous);
    DeleteDC(memory);

    HBITMAP mask = CreateBitmap((int)size, (int)size, 1, 1, nullptr);
    ICONINFO info;
    memset(&info, 0, sizeof(info));
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are freed here whether or not it succeeded.
    // The caller owns the icon.
    if (mask) {
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}
