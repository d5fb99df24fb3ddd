// Scoped selection of a GDI object into a device context.
#pragma once

#include <windows.h>

// Selects the object for one shape. On scope exit the previous object goes
// back into the dc, and an owned object is deleted after that.
struct GdiSelect {
    GdiSelect(HDC target, HGDIOBJ selected, bool owns)
        : dc(target), object(selected), previous(SelectObject(target, selected)), owned(owns) {}
    ~GdiSelect() {
        SelectObject(dc, previous);
        if (owned) {
            DeleteObject(object);
        }
    }
    GdiSelect(const GdiSelect&) = delete;
    GdiSelect& operator=(const GdiSelect&) = delete;

    HDC dc;
    HGDIOBJ object;
    HGDIOBJ previous;
    bool owned;
};

// Narrows the dc's clip to an owned region for one shape. On scope exit the
// clip from before (or none) comes back and the region is deleted.
struct GdiClip {
    GdiClip(HDC target, HRGN region)
        : dc(target), clip(region), before(CreateRectRgn(0, 0, 0, 0)) {
        hadClip = GetClipRgn(dc, before) == 1;
        if (hadClip) {
            ExtSelectClipRgn(dc, clip, RGN_AND);
        } else {
            SelectClipRgn(dc, clip);
        }
    }
    ~GdiClip() {
        SelectClipRgn(dc, hadClip ? before : nullptr);
        DeleteObject(before);
        DeleteObject(clip);
    }
    GdiClip(const GdiClip&) = delete;
    GdiClip& operator=(const GdiClip&) = delete;

    HDC dc;
    HRGN clip;
    HRGN before;
    bool hadClip;
};

inline HGDIOBJ solidPen(COLORREF colour) {
    return CreatePen(PS_SOLID, 1, colour);
}

inline HGDIOBJ solidBrush(COLORREF colour) {
    return CreateSolidBrush(colour);
}
