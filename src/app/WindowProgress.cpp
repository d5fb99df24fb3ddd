#include "app/WindowProgress.h"

#include <process.h>

#include "app/LauncherState.h"
#include "app/ServerTexts.h"
#include "app/StatusText.h"
#include "art/ArtworkWorker.h"
#include "art/PictureBinding.h"
#include "net/FileDigest.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"

static DWORD systemTick() {
    return GetTickCount();
}

DWORD (*sinkTickSource)() = systemTick;
uint32_t lastPostTick = 0;

void postProgressThrottled() {
    uint32_t now = (uint32_t)sinkTickSource();
    uint32_t last = (uint32_t)InterlockedCompareExchange((volatile LONG*)&lastPostTick, 0, 0);
    // Of the transfers that find the time has come, the one that moves the
    // tick on posts.
    if ((uint32_t)(now - last) > 60 &&
        (uint32_t)InterlockedCompareExchange((volatile LONG*)&lastPostTick, (LONG)now,
                                             (LONG)last) == last) {
        postStateChanged();
    }
}

int fileSink(const unsigned char* bytes, uint32_t count, void* handlePointer) {
    if (!writeWhole(*(HANDLE*)handlePointer, bytes, count)) {
        return 0;
    }
    countReceived(count);
    return 1;
}

void countReceived(uint32_t count) {
    EnterCriticalSection(&stateLock);
    launcher.fileBytesDone += count;
    launcher.totalBytesDone += count;
    LeaveCriticalSection(&stateLock);
    postProgressThrottled();
}

// Call with stateLock held.
static void storeFigures(const ProgressFigures& figures) {
    copyWide(launcher.currentFile, 400, figures.file);
    launcher.fileBytesDone = figures.fileBytesDone;
    launcher.fileBytesTotal = figures.fileBytesTotal;
    launcher.totalBytesDone = figures.totalBytesDone;
    launcher.totalBytesTotal = figures.totalBytesTotal;
    launcher.downloadRate = figures.downloadRate;
    launcher.downloadBytesLeft = figures.downloadBytesLeft;
}

static void addToFileBytes(uint32_t bytes, void*) {
    StateLockHold hold;
    launcher.fileBytesDone += bytes;
}

int fileMd5Hex(const wchar_t* path, char* digestText, const CancelToken* cancel) {
    return keptBlockMd5Hex(path, digestText, addToFileBytes, nullptr, cancel);
}

static void showFigures(void*, const ProgressFigures& figures, ProgressWake wake) {
    {
        StateLockHold hold;
        storeFigures(figures);
    }
    if (wake == WakeSoon) {
        postProgressThrottled();
    } else if (wake == WakeNow) {
        postStateChanged();
    }
}

static void showStatus(void*, const StatusLine& line) {
    wchar_t text[600];
    int isError = 0;
    {
        // The window never sees a file's status line beside another file's row.
        StateLockHold hold;
        formatStatusLine(namedVersionStatus(line, launcher.versionName), text, 600, &isError);
        copyWide(launcher.statusText, 600, text);
        launcher.statusIsError = isError;
        if (line.figures) {
            storeFigures(*line.figures);
        }
    }
    postStateChanged();
}

// The status line says what a file start means on screen.
static void noteFileStarted(void*, int, int, const wchar_t*) {}

static void beginRun(void*) {
    InterlockedExchange(&launcher.retryAsAdministrator, 0);
    {
        // A failed run's bytes to come offer no Pause to the next one.
        StateLockHold hold;
        launcher.downloadBytesLeft = 0;
    }
    storePhase(Working);
}

static void takeServerText(void*, ServerText which, const char* text) {
    takeInServerText(which, text);
}

static void takePictureDigests(void*, const PictureDigests& digests) {
    bindPictures(digests);
}

// The loader may outlive the run: it holds the token with it.
static void startArtworkLoader(void*, const std::shared_ptr<CancelToken>& cancel) {
    std::shared_ptr<CancelToken>* held = new std::shared_ptr<CancelToken>(cancel);
    uintptr_t thread = _beginthreadex(nullptr, 0, artworkWorker, held, 0, nullptr);
    if (!thread) {
        delete held;
        return;
    }
    CloseHandle((HANDLE)thread);
}

// The status line already says how the run ended; the phase follows it. A
// stopped run leaves the window as it is, and a restart sets its own phase.
static void noteFinished(void*, const RunOutcome& outcome) {
    switch (outcome.result) {
    case RunStopped:
    case RunRestarting:
        return;
    case RunUpToDate:
    case RunUpdated:
    case RunDiffers:
        storePhase(Ready);
        return;
    default:
        InterlockedExchange(&launcher.retryAsAdministrator,
                            outcome.result == RunNeedsRights ? 1 : 0);
        storePhase(Failed);
        return;
    }
}

static void keepManifestVersion(void*, long version) {
    storeManifestVersion(version);
}

RunProgress* windowProgress() {
    static RunProgress progress = {noteFileStarted,    showFigures,    showStatus,
                                   noteFinished,       nullptr,        keepManifestVersion,
                                   beginRun,           takeServerText, startArtworkLoader,
                                   takePictureDigests};
    return &progress;
}
