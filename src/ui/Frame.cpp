/*
 * Paints a frame either straight from a fresh snapshot or over a cached bitmap. The cached path
 * compares the scene's keys with those stored at the last build, repaints the bitmap when they
 * differ, copies the update area and paints the live layers on top.
 */
#include "ui/Frame.h"

#include "net/TextHelpers.h"
#include "ui/FrameSnapshot.h"
#include "ui/SceneKeys.h"
#include "ui/SceneLayers.h"

bool sceneCacheHolds(const SceneCache& cache, const Scene& scene) {
    if (!cache.painted) {
        return false;
    }
    SceneKeys held = {cache.width, cache.height, cache.scale,          cache.background.get(),
                      cache.news,  cache.title,  cache.textsGeneration};
    return sameSceneKeys(held, sceneKeys(scene));
}

void buildSceneCache(SceneCache* cache, HDC reference, const Scene& scene) {
    if (!cache->dc || cache->width != scene.W || cache->height != scene.H) {
        dropSceneBitmap(cache);
        cache->dc = CreateCompatibleDC(reference);
        // Made from reference, since a new memory dc starts with a monochrome bitmap and would
        // yield another monochrome one.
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
    // Keeps a reference to the picture, not just its address: while it is held, no new picture can
    // appear at that address and pass for the old one in sceneCacheHolds.
    cache->background = scene.snapshot->background;
    cache->news = keys.news;
    copyWide(cache->title, 200, keys.title);
    cache->textsGeneration = keys.textsGeneration;
    cache->painted = true;
}

void paintScene(HDC dc, int W, int H) {
    FrameSnapshot snapshot;
    takeFrameSnapshot(&snapshot);
    paintSceneStraight(dc, makeScene(snapshot, W, H, nullptr));
}

void paintCachedScene(HDC dc, const Scene& scene, const RECT& update) {
    SceneCache* cache = scene.cache;
    if (!sceneCacheHolds(*cache, scene)) {
        buildSceneCache(cache, dc, scene);
    }
    BitBlt(dc, update.left, update.top, update.right - update.left, update.bottom - update.top,
           cache->dc, update.left, update.top, SRCCOPY);
    paintLiveLayers(dc, scene, update);
}
