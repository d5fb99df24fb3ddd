#include "ui/Primitives.h"

#include <ole2.h>
#include <olectl.h>

PictureCrop pictureCrop(long pw, long ph, int dw, int dh) {
    double da = (double)dw / dh;
    PictureCrop crop;
    if ((double)pw / ph > da) {
        // Relatively wider: cut equal strips off both sides.
        crop.width = (long)(da * ph);
        crop.x = (pw - crop.width) / 2;
        crop.y = ph;
        crop.height = -ph;
    } else {
        // Relatively taller or the same shape: cut top and bottom.
        long g = (long)(pw / da);
        crop.x = 0;
        crop.width = pw;
        crop.y = g + (ph - g) / 2;
        crop.height = -g;
    }
    return crop;
}

void drawPictureRounded(HDC dc, IPicture* picture, const RECT* rect, int corner) {
    OLE_XSIZE_HIMETRIC pw = 0;
    OLE_YSIZE_HIMETRIC ph = 0;
    picture->get_Width(&pw);
    picture->get_Height(&ph);
    int dw = rect->right - rect->left;
    int dh = rect->bottom - rect->top;
    PictureCrop crop = pictureCrop(pw, ph, dw, dh);

    HRGN clip = CreateRoundRectRgn(rect->left, rect->top, rect->right + 1, rect->bottom + 1,
                                   corner, corner);
    SelectClipRgn(dc, clip);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    picture->Render(dc, rect->left, rect->top, dw, dh, crop.x, crop.y, crop.width, crop.height,
                    nullptr);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}
