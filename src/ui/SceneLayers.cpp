/*
 * Holds the back-to-front table of the window's layers and the loops that walk it. A row with null
 * bounds belongs to the scene cache; the other rows are live, and each pairs its painter with a
 * bounds function and a comparison of two scenes. changedRects uses the bounds and comparisons to
 * find what to repaint, and paintLiveLayers later draws the live rows that reach into that area
 * over the cached ones. A comparison must therefore cover whatever its painter reads, unless the
 * scene keys or the bounds already show the change.
 */
#include "ui/SceneLayers.h"

#include <wchar.h>

#include "app/LauncherState.h"
#include "ui/BannerPanel.h"
#include "ui/Header.h"
#include "ui/Layout.h"
#include "ui/LinkButtons.h"
#include "ui/NewsPanel.h"
#include "ui/ProgressPanel.h"
#include "ui/RepairButton.h"
#include "ui/RetryButton.h"
#include "ui/SceneKeys.h"
#include "ui/StartButton.h"
#include "ui/WindowButtons.h"

static const FrameSnapshot& shot(const Scene& scene) {
    return *scene.snapshot;
}

static bool hovers(const Scene& scene, int region) {
    return shot(scene).hoverIndex == region;
}

static bool presses(const Scene& scene, int region) {
    return shot(scene).pressedIndex == region;
}

static RECT regionBounds(const Scene& scene, int region) {
    return shot(scene).hitRects[region];
}

// A button whose caption sinks by a pixel while it is held.
static RECT pressableBounds(const Scene& scene, int region) {
    RECT bounds = regionBounds(scene, region);
    // One more row at the bottom for the sunk caption: a button ending at 40 reports 41, so the
    // shifted pixels are neither clipped away nor left behind on release.
    bounds.bottom += 1;
    return bounds;
}

// A press is left out because the painter draws a held button like an idle one. A moved button is
// caught by changedRects, which compares the bounds itself.
static bool windowButtonChanged(const Scene& a, const Scene& b, int region) {
    return hovers(a, region) != hovers(b, region);
}

static bool bannerChanged(const Scene& a, const Scene& b, int) {
    if (a.hasBanner != b.hasBanner) {
        return true;
    }
    // Neither scene has a banner, so there is nothing to compare. Returning here also keeps the
    // modulo below from running without banners: it needs bannerCount above zero whenever
    // hasBanner is set.
    if (!b.hasBanner) {
        return false;
    }
    const FrameSnapshot& x = shot(a);
    const FrameSnapshot& y = shot(b);
    // The index may run past the count: with 3 banners, 4 and 7 both show slot 1 and count as the
    // same banner.
    int shownX = x.bannerIndex % x.bannerCount;
    int shownY = y.bannerIndex % y.bannerCount;
    // Pictures are compared by pointer, so a reloaded picture in the same slot counts as a change.
    return x.bannerCount != y.bannerCount || shownX != shownY ||
           x.banners[shownX].get() != y.banners[shownY].get() ||
           hovers(a, HitBanner) != hovers(b, HitBanner);
}

static bool versionChanged(const FrameSnapshot& x, const FrameSnapshot& y) {
    return x.manifestVersion != y.manifestVersion || wcscmp(x.versionName, y.versionName) != 0;
}

// The news itself is not compared: a new text must show in newsTaken or newsGeneration, or the old
// one stays on the window.
static bool newsTextChanged(const Scene& a, const Scene& b, int) {
    const FrameSnapshot& x = shot(a);
    const FrameSnapshot& y = shot(b);
    return x.newsTaken != y.newsTaken || x.newsGeneration != y.newsGeneration ||
           versionChanged(x, y);
}

// Part 0 the rows above the status text, part 1 the status text.
static bool progressChanged(const Scene& a, const Scene& b, int part) {
    const ProgressSnapshot& x = shot(a).progress;
    const ProgressSnapshot& y = shot(b).progress;
    if (part == 1) {
        return x.statusIsError != y.statusIsError || wcscmp(x.statusText, y.statusText) != 0;
    }
    // The raw numbers are compared, not the text made from them, so a single byte of progress is
    // enough to repaint the rows. The version counts because paintProgressRows is given it too.
    return x.fileBytesDone != y.fileBytesDone || x.fileBytesTotal != y.fileBytesTotal ||
           x.totalBytesDone != y.totalBytesDone || x.totalBytesTotal != y.totalBytesTotal ||
           x.downloadRate != y.downloadRate || x.downloadBytesLeft != y.downloadBytesLeft ||
           x.phase != y.phase || wcscmp(x.currentFile, y.currentFile) != 0 ||
           versionChanged(shot(a), shot(b));
}

// The same two phases in which paintStartButton draws the red button; the two tests must stay
// alike, or a phase change could leave the wrong look standing.
static bool startEnabled(const Scene& scene) {
    LONG phase = shot(scene).progress.phase;
    return phase == Ready || phase == Failed;
}

static bool startChanged(const Scene& a, const Scene& b, int) {
    // Phases are compared by their effect: going from Ready to Failed changes nothing here, going
    // from Ready to another phase does.
    return startEnabled(a) != startEnabled(b) || hovers(a, HitStart) != hovers(b, HitStart) ||
           presses(a, HitStart) != presses(b, HitStart);
}

// k is the link slot, 0 to 5 in the table. Slot 2 is hovered as region HitLink1 + 2, so the link
// regions must be numbered without gaps.
static bool linkChanged(const Scene& a, const Scene& b, int k) {
    const FrameSnapshot& x = shot(a);
    const FrameSnapshot& y = shot(b);
    return x.linkPresent[k] != y.linkPresent[k] || wcscmp(x.linkLabels[k], y.linkLabels[k]) != 0 ||
           hovers(a, HitLink1 + k) != hovers(b, HitLink1 + k);
}

static bool retryChanged(const Scene& a, const Scene& b, int) {
    // Entering or leaving Failed counts; a step between two other phases does not.
    return (shot(a).progress.phase == Failed) != (shot(b).progress.phase == Failed) ||
           hovers(a, HitRetry) != hovers(b, HitRetry) || a.hasBackground != b.hasBackground;
}

static bool repairChanged(const Scene& a, const Scene& b, int) {
    return repairActive(shot(a).progress.phase) != repairActive(shot(b).progress.phase) ||
           shot(a).progress.pauseControl != shot(b).progress.pauseControl ||
           hovers(a, HitRepair) != hovers(b, HitRepair) ||
           presses(a, HitRepair) != presses(b, HitRepair);
}

// Cuts the panel in two at the top of the status text. With a panel from 100 to 200 and the status
// at 170, part 0 covers rows 100 to 169 and part 1 rows 170 to 199, so a new status text does not
// repaint the rows above it. Part 1 also ends at the right edge of the status text.
static RECT progressBounds(const Scene& scene, int part) {
    ProgressGeometry g = progressGeometry(scene.W, scene.H);
    RECT bounds = g.panel;
    if (part == 0) {
        bounds.bottom = g.status.top;
    } else {
        bounds.top = g.status.top;
        bounds.right = g.status.right;
    }
    return bounds;
}

// The meaning of part must agree with progressBounds and progressChanged: 0 for the rows,
// otherwise the status.
static void paintProgressLayer(HDC dc, const Scene& scene, int part) {
    const FrameSnapshot& s = shot(scene);
    if (part == 0) {
        paintProgressRows(dc, scene.W, scene.H, s.progress, s.texts, s.versionName,
                          s.manifestVersion);
    } else {
        paintProgressStatus(dc, scene.W, scene.H, s.progress);
    }
}

// Back to front. Painters of a single element ignore the part.
const SceneLayer sceneLayers[] = {
    {[](HDC dc, const Scene& s, int) { paintFrameBackdrop(dc, s); }, 0, nullptr, nullptr},
    {[](HDC dc, const Scene& s, int) { paintHeader(dc, s); }, 0, nullptr, nullptr},
    {paintWindowButton, HitClose, regionBounds, windowButtonChanged},
    {paintWindowButton, HitMinimize, regionBounds, windowButtonChanged},
    {[](HDC dc, const Scene& s, int) { paintBanner(dc, s); }, 0,
     [](const Scene& s, int) { return bannerBounds(s); }, bannerChanged},
    {[](HDC dc, const Scene& s, int) { paintNewsFrame(dc, s); }, 0, nullptr, nullptr},
    {[](HDC dc, const Scene& s, int) { paintNewsText(dc, s); }, 0,
     [](const Scene& s, int) { return newsTextBounds(s); }, newsTextChanged},
    {[](HDC dc, const Scene& s, int) {
         paintProgressFrame(dc, s.W, s.H, s.hasBackground, s.snapshot->texts);
     },
     0, nullptr, nullptr},
    {paintProgressLayer, 0, progressBounds, progressChanged},
    {paintProgressLayer, 1, progressBounds, progressChanged},
    {[](HDC dc, const Scene& s, int) { paintRepairButton(dc, s); }, HitRepair, pressableBounds,
     repairChanged},
    {[](HDC dc, const Scene& s, int) { paintStartButton(dc, s); }, HitStart, pressableBounds,
     startChanged},
    {paintLinkButton, 0, linkButtonBounds, linkChanged},
    {paintLinkButton, 1, linkButtonBounds, linkChanged},
    {paintLinkButton, 2, linkButtonBounds, linkChanged},
    {paintLinkButton, 3, linkButtonBounds, linkChanged},
    {paintLinkButton, 4, linkButtonBounds, linkChanged},
    {paintLinkButton, 5, linkButtonBounds, linkChanged},
    {[](HDC dc, const Scene& s, int) { paintRetryButton(dc, s); }, HitRetry, regionBounds,
     retryChanged},
};
// Taken from the table itself, so a new row joins all the loops below without a second edit.
const int sceneLayerCount = sizeof(sceneLayers) / sizeof(sceneLayers[0]);

// Looks at bounds alone. A row that has bounds must also have changed, since changedRects calls it
// without a null check.
static bool isCached(const SceneLayer& layer) {
    return layer.bounds == nullptr;
}

void paintSceneStraight(HDC dc, const Scene& scene) {
    for (int i = 0; i < sceneLayerCount; i++) {
        sceneLayers[i].paint(dc, scene, sceneLayers[i].part);
    }
}

void paintCachedLayers(HDC dc, const Scene& scene) {
    for (int i = 0; i < sceneLayerCount; i++) {
        if (isCached(sceneLayers[i])) {
            sceneLayers[i].paint(dc, scene, sceneLayers[i].part);
        }
    }
}

void paintLiveLayers(HDC dc, const Scene& scene, const RECT& update) {
    // Restored at the end, so that the clip and the text mode set here do not leak into later
    // painting on this dc.
    int saved = SaveDC(dc);
    // Nothing outside update changes: there the dc may hold another frame.
    IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
    // As the header leaves the dc in the straight paint.
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < sceneLayerCount; i++) {
        const SceneLayer& layer = sceneLayers[i];
        if (isCached(layer)) {
            continue;
        }
        RECT bounds = layer.bounds(scene, layer.part);
        RECT overlap;
        // False for empty bounds and for rectangles that merely share an edge. A layer that does
        // overlap is painted whole, and the clip cuts it to update.
        if (IntersectRect(&overlap, &bounds, &update)) {
            layer.paint(dc, scene, layer.part);
        }
    }
    RestoreDC(dc, saved);
}

static void addRect(RECT* rects, int* count, const RECT& rect) {
    if (!IsRectEmpty(&rect)) {
        rects[(*count)++] = rect;
    }
}

int changedRects(const Scene& before, const Scene& now, RECT* rects) {
    // Settled first: once the cached layers differ the whole window is repainted, and comparing
    // single layers would be wasted work.
    if (!sameSceneKeys(sceneKeys(before), sceneKeys(now))) {
        return -1;
    }
    int count = 0;
    for (int i = 0; i < sceneLayerCount; i++) {
        const SceneLayer& layer = sceneLayers[i];
        if (isCached(layer)) {
            continue;
        }
        RECT was = layer.bounds(before, layer.part);
        RECT is = layer.bounds(now, layer.part);
        bool moved = !EqualRect(&was, &is);
        // A moved layer needs repainting whatever it shows, so changed is asked only when the
        // bounds are equal.
        if (!moved && !layer.changed(before, now, layer.part)) {
            continue;
        }
        // Room for two rectangles is required even if the layer needs one. The table's 15 live
        // layers give at most 30, which fits in 32; a 17th that moved along with all the others
        // would turn the answer into a full repaint.
        if (count + 2 > MaxChangedRects) {
            return -1;
        }
        // The old place comes first, so that what was drawn there is painted over. A layer that
        // just appeared has empty old bounds; addRect drops them and only the new place is
        // reported.
        addRect(rects, &count, was);
        if (moved) {
            addRect(rects, &count, is);
        }
    }
    return count;
}
