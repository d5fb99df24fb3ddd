/*
 * Combines snapshot, size and cache into a Scene that only points to the first and last, so both
 * must outlive it.
 */
#include "ui/Scene.h"

#include "ui/Layout.h"

Scene makeScene(const FrameSnapshot& snapshot, int W, int H, SceneCache* cache) {
    Scene scene;
    scene.snapshot = &snapshot;
    scene.W = W;
    scene.H = H;
    scene.hasBackground = snapshot.background.get() != nullptr;
    scene.hasBanner = bannerShown(snapshot);
    scene.news = newsRect(W, H, scene.hasBanner, snapshot.hitRects[HitBanner]);
    scene.cache = cache;
    return scene;
}
