// The frame's cached layers: everything that changes only with the client
// size, the scale, the background picture, the news panel's place (which
// follows the banner box) and the title, painted once into a bitmap of the
// client's size. Beside it, each banner scaled once into its own bitmap for
// the banner box it is shown in. UI thread only.
#pragma once

#include <windows.h>

#include "ui/Scene.h"
#include "ui/SceneKeys.h"

struct SceneCache {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    // The keys it was painted for; the reference keeps the picture's
    // address from being reused by another while it is compared.
    bool painted = false;
    int width = 0;
    int height = 0;
    double scale = 0;
    PictureRef background;
    RECT news = {0, 0, 0, 0};
    wchar_t title[200] = {};
    unsigned textsGeneration = 0;

    // Banners of one set, scaled for one box when first shown.
    HDC bannerDc = nullptr;
    HBITMAP banners[BannerSlots] = {};
    PictureRef bannerSet[BannerSlots];
    int bannerCount = 0;
    RECT bannerBox = {0, 0, 0, 0};
};

// Deletes the cached layers' bitmap; the cache holds no layers then.
void dropSceneBitmap(SceneCache* cache);

// The snapshot's banner in slot, as drawPictureRounded draws it into box,
// from a copy scaled the first time the slot is shown in a box of this
// place and size.
void drawCachedBanner(SceneCache* cache, HDC dc, const FrameSnapshot& snapshot, int slot,
                      const RECT& box, int corner);

// Deletes every bitmap and drops every picture; the cache is empty again.
void freeSceneCache(SceneCache* cache);
