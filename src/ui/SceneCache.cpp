#include "ui/SceneCache.h"

#include <ole2.h>
#include <olectl.h>
#include <wchar.h>

#include "app/LauncherState.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"
#include "ui/SceneLayers.h"

SceneKeys sceneKeys(const Scene& scene) {
    SceneKeys keys;
    keys.width = scene.W;
    keys.height = scene.H;
    keys.scale = launcher.uiScale;
    keys.background = scene.snapshot->background.get();
    keys.news = scene.news;
    keys.title = scene.snapshot->gameTitle;
    keys.textsGeneration = scene.snapshot->textsGeneration;
    return keys;
}

bool sameSceneKeys(const SceneKeys& a, const SceneKeys& b) {
    return a.width == b.width && a.height == b.height && a.scale == b.scale &&
           a.background == b.background && EqualRect(&a.news, &b.news) &&
           wcscmp(a.title, b.title) == 0 && a.textsGeneration == b.textsGeneration;
}

bool sceneCacheHolds(const SceneCache& cache, const Scene& scene) {
    if (!cache.painted) {
        return false;
    }
    SceneKeys held = {cache.width, cache.height, cache.scale,          cache.background.get(),
                      cache.news,  cache.title,  cache.textsGeneration};
    return sameSceneKeys(held, sceneKeys(scene));
}

static void deleteSceneBitmap(SceneCache* cache) {
    if (cache->dc) {
        SelectObject(cache->dc, cache->previous);
        DeleteObject(cache->bitmap);
        DeleteDC(cache->dc);
    }
    cache->dc = nullptr;
    cache->bitmap = nullptr;
    cache->previous = nullptr;
    cache->painted = false;
}

void buildSceneCache(SceneCache* cache, HDC reference, const Scene& scene) {
    if (!cache->dc || cache->width != scene.W || cache->height != scene.H) {
        deleteSceneBitmap(cache);
        cache->dc = CreateCompatibleDC(reference);
        cache->bitmap = CreateCompatibleBitmap(reference, scene.W, scene.H);
        cache->previous = SelectObject(cache->dc, cache->bitmap);
    }
    // Each build starts from a dc as fresh as the straight paint's.
    int saved = SaveDC(cache->dc);
    paintCachedLayers(cache->dc, scene);
    RestoreDC(cache->dc, saved);
    SceneKeys keys = sceneKeys(scene);
    cache->width = keys.width;
    cache->height = keys.height;
    cache->scale = keys.scale;
    cache->background = scene.snapshot->background;
    cache->news = keys.news;
    copyWide(cache->title, 200, keys.title);
    cache->textsGeneration = keys.textsGeneration;
    cache->painted = true;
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
    if (cache.bannerCount != s.bannerCount || !EqualRect(&cache.bannerBox, &box)) {
        return false;
    }
    for (int i = 0; i < s.bannerCount; i++) {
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
    deleteSceneBitmap(cache);
    cache->background.adopt(nullptr);
    dropBanners(cache);
    if (cache->bannerDc) {
        DeleteDC(cache->bannerDc);
    }
    cache->bannerDc = nullptr;
}
