/*
 * Draws the banner with its frame and dots, and works out the rectangle that drawing can touch.
 * Both sides share frameRect and bannerDotX but repeat the dots' offset S(12) and radius S(3), so
 * a change to these in paintBanner has to be made in bannerBounds as well.
 */
#include "ui/BannerPanel.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/Primitives.h"
#include "ui/SceneCache.h"

// Neighbouring centres lie 2 * S(9) apart, symmetric about the banner's middle: with S(9) = 9,
// three dots sit at -18, 0 and 18, two at -9 and 9.
int bannerDotX(const RECT& banner, int j, int n) {
    return (banner.left + banner.right) / 2 + S(9) * (2 * j + 1 - n);
}

static RECT frameRect(const RECT& banner) {
    RECT frame = banner;
    InflateRect(&frame, 2, 2);
    return frame;
}

RECT bannerBounds(const Scene& scene) {
    RECT bounds = {0, 0, 0, 0};
    // The empty rectangle stands for nothing drawn.
    if (!scene.hasBanner) {
        return bounds;
    }
    const FrameSnapshot& s = *scene.snapshot;
    const RECT& banner = s.hitRects[HitBanner];
    bounds = frameRect(banner);
    if (s.bannerCount >= 2) {
        int y = banner.bottom + S(12);
        // A pixel to spare on every side of the outer dots.
        RECT dots = {bannerDotX(banner, 0, s.bannerCount) - S(3) - 1, y - S(3) - 1,
                     bannerDotX(banner, s.bannerCount - 1, s.bannerCount) + S(3) + 2,
                     y + S(3) + 2};
        UnionRect(&bounds, &bounds, &dots);
    }
    return bounds;
}

void paintBanner(HDC dc, const Scene& scene) {
    if (!scene.hasBanner) {
        return;
    }
    const FrameSnapshot& s = *scene.snapshot;
    int count = s.bannerCount;
    // Has to stay behind the hasBanner check, because shownBannerSlot divides by the banner count.
    int shown = shownBannerSlot(s);
    const RECT& banner = s.hitRects[HitBanner];
    RECT frame = frameRect(banner);
    COLORREF outline = s.hoverIndex == HitBanner ? RGB(0xE4, 0xC4, 0x7E) : RGB(0xCE, 0xA8, 0x5C);
    drawRoundBox(dc, &frame, S(6), RGB(0x0E, 0x0E, 0x10), outline);
    if (scene.cache) {
        drawCachedBanner(scene.cache, dc, s, shown, banner, S(4));
    } else {
        drawPictureRounded(dc, s.banners[shown].get(), &banner, S(4));
    }
    if (count >= 2) {
        for (int j = 0; j < count; j++) {
            COLORREF colour = j == shown ? RGB(0xCE, 0xA8, 0x5C) : RGB(0x60, 0x4E, 0x2E);
            drawDot(dc, bannerDotX(banner, j, count), banner.bottom + S(12), S(3), colour, colour);
        }
    }
}
