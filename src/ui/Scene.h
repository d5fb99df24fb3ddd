// One frame's scene: the snapshot it shows at a client size, and what the
// painters derive from the two.
#pragma once

#include <windows.h>

#include "ui/FrameSnapshot.h"

struct SceneCache;

struct Scene {
    const FrameSnapshot* snapshot;
    int W;
    int H;
    bool hasBackground;  // the panel shades are lighter over a picture
    bool hasBanner;      // a banner is shown and the news panel sits beside it
    RECT news;           // the news panel
    SceneCache* cache;   // scaled banners of the cached frame; null when straight
};

Scene makeScene(const FrameSnapshot& snapshot, int W, int H, SceneCache* cache);
