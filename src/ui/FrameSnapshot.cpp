/*
 * Copies the shared record into a snapshot that painting can use without the lock. Pictures are
 * shared by reference count: takeFrameSnapshot adds its references under the lock and hands them
 * to the PictureRefs after it, where replaced ones are released. News and texts are copied again
 * only when their generation moves on, so a snapshot is meant to be kept from frame to frame.
 */
#include "ui/FrameSnapshot.h"

#include "app/PauseControl.h"

#include <ole2.h>
#include <olectl.h>
#include <string.h>

#include "net/TextHelpers.h"

PictureRef::PictureRef(const PictureRef& other) : picture(other.picture) {
    if (picture) {
        picture->AddRef();
    }
}

PictureRef& PictureRef::operator=(const PictureRef& other) {
    // The new reference is taken before adopt drops the old one, so self-assignment goes from a
    // count of 1 to 2 and back, never through 0.
    if (other.picture) {
        other.picture->AddRef();
    }
    adopt(other.picture);
    return *this;
}

PictureRef::PictureRef(PictureRef&& other) noexcept : picture(other.picture) {
    other.picture = nullptr;
}

PictureRef& PictureRef::operator=(PictureRef&& other) noexcept {
    // Without this check a self-move would release the picture and then lose the pointer.
    if (this != &other) {
        adopt(other.picture);
        other.picture = nullptr;
    }
    return *this;
}

PictureRef::~PictureRef() {
    if (picture) {
        picture->Release();
    }
}

// Adds no reference. Adopting the picture already held is fine if the caller brings a second
// reference: the old one is released and one remains.
void PictureRef::adopt(IPicture* held) {
    IPicture* old = picture;
    picture = held;
    if (old) {
        old->Release();
    }
}

static IPicture* heldCopy(IPicture* picture) {
    if (picture) {
        picture->AddRef();
    }
    return picture;
}

void takeFrameSnapshot(FrameSnapshot* s) {
    // Before the record's lock: the run's token has a lock of its own.
    s->progress.pauseControl = currentPauseControl();
    IPicture* background;
    IPicture* banners[BannerSlots];
    {
        StateLockHold hold;
        ProgressSnapshot& p = s->progress;
        p.fileBytesDone = launcher.fileBytesDone;
        p.fileBytesTotal = launcher.fileBytesTotal;
        p.totalBytesDone = launcher.totalBytesDone;
        p.totalBytesTotal = launcher.totalBytesTotal;
        p.downloadRate = launcher.downloadRate;
        p.downloadBytesLeft = launcher.downloadBytesLeft;
        copyWide(p.currentFile, 400, launcher.currentFile);
        copyWide(p.statusText, 600, launcher.statusText);
        p.statusIsError = launcher.statusIsError;
        p.phase = loadPhase();
        s->manifestVersion = loadManifestVersion();
        copyWide(s->gameTitle, 200, launcher.gameTitle);
        copyWide(s->versionName, 120, launcher.versionName);
        for (int k = 0; k < LinkCount; k++) {
            copyWide(s->linkLabels[k], 16, launcher.linkLabels[k]);
            s->linkPresent[k] = launcher.linkUrls[k][0] != 0;
        }
        // The flag is needed beside the generation: a new snapshot starts at generation 0, which
        // the record may have too.
        if (!s->newsTaken || s->newsGeneration != launcher.newsGeneration) {
            s->newsText = launcher.newsText ? launcher.newsText : L"";
            s->newsGeneration = launcher.newsGeneration;
            s->newsTaken = true;
        }
        if (!s->textsTaken || s->textsGeneration != launcher.textsGeneration) {
            memcpy(&s->texts, &launcher.texts, sizeof(s->texts));
            s->textsGeneration = launcher.textsGeneration;
            s->textsTaken = true;
        }
        // Comes after the copies above, because it reads s->texts and the byte totals and
        // overwrites the status text just taken.
        if (p.pauseControl == ResumeOffered) {
            // The run's own lines go on beneath; the player sees the pause.
            formatPausedStatus(s->texts, p.statusText, 600, p.totalBytesDone, p.totalBytesTotal);
            p.statusIsError = 0;
        }
        background = heldCopy(launcher.backgroundPicture);
        s->bannerCount = launcher.bannerCount;
        s->bannerIndex = launcher.bannerIndex;
        for (int i = 0; i < BannerSlots; i++) {
            // Slots past the count become null, so that adopt releases pictures left from a larger
            // set.
            banners[i] = i < launcher.bannerCount ? heldCopy(launcher.bannerPictures[i]) : nullptr;
        }
    }
    // The last reference to a replaced picture may go here, and with it the
    // picture's bitmap: outside the lock.
    s->background.adopt(background);
    for (int i = 0; i < BannerSlots; i++) {
        s->banners[i].adopt(banners[i]);
    }
    memcpy(s->hitRects, launcher.hitRects, sizeof(s->hitRects));
    s->hoverIndex = launcher.hoverIndex;
    s->pressedIndex = launcher.pressedIndex;
}

// The fresh value resets both taken flags and zeroes the fields without initialisers; assigning it
// releases the pictures held.
void clearFrameSnapshot(FrameSnapshot* s) {
    *s = FrameSnapshot();
}

int shownBannerSlot(const FrameSnapshot& s) {
    // The index may run past the count: index 7 of 3 banners shows slot 1. The count must not be
    // zero.
    return s.bannerIndex % s.bannerCount;
}

bool bannerShown(const FrameSnapshot& s) {
    // Checked first, as it keeps the division and the array index below in range.
    if (s.bannerCount <= 0 || s.bannerCount > BannerSlots) {
        return false;
    }
    // The artwork loader installs a new set before its WM_SIZE lays the box
    // out; until then the box is empty and there is nothing to crop into.
    if (IsRectEmpty(&s.hitRects[HitBanner])) {
        return false;
    }
    return s.banners[shownBannerSlot(s)].get() != nullptr;
}
