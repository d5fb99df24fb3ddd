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

inline HGDIOBJ solidPen(COLORREF colour) {
    return CreatePen(PS_SOLID, 1, colour);
}

inline HGDIOBJ solidBrush(COLORREF colour) {
    return CreateSolidBrush(colour);
}
