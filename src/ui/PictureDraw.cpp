/*
 * Draws an IPicture so that it covers its target without distortion: pictureCrop chooses the
 * centred part with the target's shape, and Render stretches it.
 */
#include "ui/Primitives.h"

#include <ole2.h>
#include <olectl.h>

#include "ui/GdiSelect.h"

PictureCrop pictureCrop(long pw, long ph, int dw, int dh) {
    PictureCrop crop;
    // No shape to cover (0 / 0 would be no number at all): the whole picture.
    if (dw <= 0 || dh <= 0 || pw <= 0 || ph <= 0) {
        crop.x = 0;
        crop.y = ph;
        crop.width = pw;
        crop.height = -ph;
        return crop;
    }
    double da = (double)dw / dh;
    if ((double)pw / ph > da) {
        // Relatively wider: cut equal strips off both sides.
        crop.width = (long)(da * ph);
        // A 2000 x 1000 picture on a square target keeps width 1000, starting at x = 500.
        crop.x = (pw - crop.width) / 2;
        crop.y = ph;
        crop.height = -ph;
    } else {
        // Relatively taller or the same shape: cut top and bottom.
        long g = (long)(pw / da);
        crop.x = 0;
        crop.width = pw;
        // Picture coordinates run upward, so the crop starts at its top edge and has a negative
        // height. A 1000 x 2000 picture on a square gives y = 1500 and height -1000.
        crop.y = g + (ph - g) / 2;
        crop.height = -g;
    }
    return crop;
}

void renderPictureCover(HDC dc, IPicture* picture, int x, int y, int dw, int dh) {
    OLE_XSIZE_HIMETRIC pw = 0;
    OLE_YSIZE_HIMETRIC ph = 0;
    picture->get_Width(&pw);
    picture->get_Height(&ph);
    PictureCrop crop = pictureCrop(pw, ph, dw, dh);
    picture->Render(dc, x, y, dw, dh, crop.x, crop.y, crop.width, crop.height, nullptr);
}

void drawPictureRounded(HDC dc, IPicture* picture, const RECT* rect, int corner) {
    int dw = rect->right - rect->left;
    int dh = rect->bottom - rect->top;
    if (dw <= 0 || dh <= 0) {
        return;
    }
    // The region leaves out its right and bottom edges, hence the + 1.
    GdiClip clip(dc, CreateRoundRectRgn(rect->left, rect->top, rect->right + 1,
                                        rect->bottom + 1, corner, corner));
    SetStretchBltMode(dc, HALFTONE);
    // After HALFTONE is set, GDI requires the brush origin to be set again, or brushes may be
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    renderPictureCover(dc, picture, rect->left, rect->top, dw, dh);
}
