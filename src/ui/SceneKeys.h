// What the frame's cached layers are painted from: two scenes with the same
// keys share one cache.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

struct SceneKeys {
    int width;
    int height;
    double scale;
    IPicture* background;
    RECT news;
    const wchar_t* title;
    unsigned textsGeneration;  // the cached layers hold captions
};

SceneKeys sceneKeys(const Scene& scene);
bool sameSceneKeys(const SceneKeys& a, const SceneKeys& b);
