#include "ui/BannerPanel.h"

#include <ole2.h>
#include <olectl.h>

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/Primitives.h"

int bannerDotX(const RECT& banner, int j, int n) {
    return (banner.left + banner.right) / 2 + S(9) * (2 * j + 1 - n);
}

bool paintBanner(HDC dc) {
    IPicture* picture = nullptr;
    int count;
    int shown;
    {
        StateLockHold hold;
        count = launcher.bannerCount;
        if (count > 0) {
            shown = launcher.bannerIndex % count;
            picture = launcher.bannerPictures[shown];
        }
        if (!picture) {
            return false;
        }
        // The artwork loader may release the set as soon as the lock is
        // free; our own reference keeps this picture alive while we draw.
        picture->AddRef();
    }
    const RECT& banner = launcher.hitRects[HitBanner];
    RECT frame = banner;
    InflateRect(&frame, 2, 2);
    COLORREF outline = launcher.hoverIndex == HitBanner ? RGB(0xE4, 0xC4, 0x7E)
                                                        : RGB(0xCE, 0xA8, 0x5C);
    drawRoundBox(dc, &frame, S(6), RGB(0x0E, 0x0E, 0x10), outline);
    drawPictureRounded(dc, picture, &banner, S(4));
    picture->Release();
    if (count >= 2) {
        for (int j = 0; j < count; j++) {
            COLORREF colour = j == shown ? RGB(0xCE, 0xA8, 0x5C) : RGB(0x60, 0x4E, 0x2E);
            drawDot(dc, bannerDotX(banner, j, count), banner.bottom + S(12), S(3), colour, colour);
        }
    }
    return true;
}
