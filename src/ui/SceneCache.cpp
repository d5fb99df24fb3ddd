/*
 * Keeps painted bitmaps between frames and releases them. drawCachedBanner compares the snapshot's
 * banners and box with those it holds, throws all scaled copies away on a difference, and scales a
 * slot only when that slot is drawn. Later frames then need just a clipped copy.
 */
#include "ui/SceneCache.h"

#include <ole2.h>
#include <olectl.h>
#include <wchar.h>

#include "app/LauncherState.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

void dropSceneBitmap(SceneCache* cache) {
    if (cache->dc) {
        // The bitmap that was there first goes back in, since GDI does not delete a selected one.
        // Clearing the fields below lets this run again without effect.
        SelectObject(cache->dc, cache->previous);
        DeleteObject(cache->bitmap);
        DeleteDC(cache->dc);
    }
    cache->dc = nullptr;
    cache->bitmap = nullptr;
    cache->previous = nullptr;
    cache->painted = false;
}

static void dropBanners(SceneCache* cache) {
    for (int i = 0; i < BannerSlots; i++) {
        if (cache->banners[i]) {
            DeleteObject(cache->banners[i]);
        }
        cache->banners[i] = nullptr;
        cache->bannerSet[i].adopt(nullptr);
    }
    cache->bannerCount = 0;
}

static bool holdsBannerSet(const SceneCache& cache, const FrameSnapshot& s, const RECT& box) {
    // The box's place counts as well as its size, because the halftone pattern in the copies
    // depends on it.
    if (cache.bannerCount != s.bannerCount || !EqualRect(&cache.bannerBox, &box)) {
        return false;
    }
    for (int i = 0; i < s.bannerCount; i++) {
        // Pictures are compared by address, which works because bannerSet holds references to
        // them.
        if (cache.bannerSet[i].get() != s.banners[i].get()) {
            return false;
        }
    }
    return true;
}

static HBITMAP scaleBanner(HDC scaling, HDC reference, IPicture* picture, const RECT& box) {
    int w = box.right - box.left;
    int h = box.bottom - box.top;
    HBITMAP bitmap = CreateCompatibleBitmap(reference, w, h);
    GdiSelect selected(scaling, bitmap, false);
    // The scaling context is shared by all slots, so its stretching mode and brush origin are put
    // back afterwards.
    int saved = SaveDC(scaling);
    SetStretchBltMode(scaling, HALFTONE);
    // The halftone pattern lies where it would in the box of the frame.
    SetBrushOrgEx(scaling, -box.left, -box.top, nullptr);
    renderPictureCover(scaling, picture, 0, 0, w, h);
    RestoreDC(scaling, saved);
    return bitmap;
}

void drawCachedBanner(SceneCache* cache, HDC dc, const FrameSnapshot& s, int slot,
                      const RECT& box, int corner) {
    if (!holdsBannerSet(*cache, s, box)) {
        dropBanners(cache);
        // References are taken for the whole set at once, though only the requested slot is scaled
        // now.
        for (int i = 0; i < s.bannerCount; i++) {
            cache->bannerSet[i] = s.banners[i];
        }
        cache->bannerCount = s.bannerCount;
        cache->bannerBox = box;
    }
    if (!cache->bannerDc) {
        cache->bannerDc = CreateCompatibleDC(dc);
    }
    if (!cache->banners[slot]) {
        cache->banners[slot] = scaleBanner(cache->bannerDc, dc, s.banners[slot].get(), box);
    }
    // Through the clip drawPictureRounded renders through.
    GdiClip clip(dc, CreateRoundRectRgn(box.left, box.top, box.right + 1, box.bottom + 1, corner,
                                        corner));
    GdiSelect selected(cache->bannerDc, cache->banners[slot], false);
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, cache->bannerDc, 0,
           0, SRCCOPY);
}

void freeSceneCache(SceneCache* cache) {
    dropSceneBitmap(cache);
    cache->background.adopt(nullptr);
    dropBanners(cache);
    if (cache->bannerDc) {
        DeleteDC(cache->bannerDc);
    }
    cache->bannerDc = nullptr;
}
