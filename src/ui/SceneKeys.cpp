/*
 * Copies out of a scene the values its cached layers depend on and compares two such sets field by
 * field, the background by its pointer.
 */
#include "ui/SceneKeys.h"

#include <wchar.h>

#include "app/LauncherState.h"

SceneKeys sceneKeys(const Scene& scene) {
    SceneKeys keys;
    keys.width = scene.W;
    keys.height = scene.H;
    keys.scale = launcher.uiScale;
    keys.background = scene.snapshot->background.get();
    keys.news = scene.news;
    // Borrowed, like background: the keys must not outlive the scene's snapshot.
    keys.title = scene.snapshot->gameTitle;
    keys.textsGeneration = scene.snapshot->textsGeneration;
    return keys;
}

bool sameSceneKeys(const SceneKeys& a, const SceneKeys& b) {
    return a.width == b.width && a.height == b.height && a.scale == b.scale &&
           a.background == b.background && EqualRect(&a.news, &b.news) &&
           wcscmp(a.title, b.title) == 0 && a.textsGeneration == b.textsGeneration;
}
