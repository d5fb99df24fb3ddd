// What one frame of the window shows, copied from the shared record in one
// hold of stateLock, so that painting runs without the lock.
#pragma once

#include <windows.h>

#include <string>

#include "app/LauncherState.h"
#include "ui/ProgressPanel.h"

// One reference of its own to a picture, or none; copies take their own.
struct PictureRef {
    PictureRef() = default;
    PictureRef(const PictureRef& other);
    PictureRef& operator=(const PictureRef& other);
    PictureRef(PictureRef&& other) noexcept;
    PictureRef& operator=(PictureRef&& other) noexcept;
    ~PictureRef();
    // Takes over a reference the caller already holds.
    void adopt(IPicture* held);
    IPicture* get() const { return picture; }

    IPicture* picture = nullptr;
};

struct FrameSnapshot {
    // From the shared record, under stateLock.
    ProgressSnapshot progress;
    LONG manifestVersion;
    wchar_t gameTitle[200];
    wchar_t versionName[120];
    wchar_t linkLabels[LinkCount][16];
    bool linkPresent[LinkCount];
    // Copied only when the record's generation differs from the one held.
    std::wstring newsText;
    unsigned newsGeneration = 0;
    bool newsTaken = false;
    // The texts in use, copied only when their generation changed.
    TextSet texts;
    unsigned textsGeneration = 0;
    bool textsTaken = false;
    PictureRef background;
    PictureRef banners[BannerSlots];
    int bannerCount;
    int bannerIndex;

    // Window-only values, read on the UI thread.
    RECT hitRects[HitRegionCount];
    int hoverIndex;
    int pressedIndex;
};

// Refreshes snapshot from the shared record and the window values. The
// news text is copied only when it changed since snapshot last took it;
// pictures replaced in the snapshot are released after the lock is left.
void takeFrameSnapshot(FrameSnapshot* snapshot);

// The slot of the banner the carousel shows; only with banners.
int shownBannerSlot(const FrameSnapshot& snapshot);

// Whether the frame shows a banner: the shown slot holds a picture and the
// layout has given the banner a box.
bool bannerShown(const FrameSnapshot& snapshot);

// A snapshot holding nothing, so that the next take copies everything.
void clearFrameSnapshot(FrameSnapshot* snapshot);
