#include "app/LauncherState.h"

#include <ole2.h>
#include <stdlib.h>
#include <string.h>

#include "net/TextHelpers.h"

LauncherState launcher;
CRITICAL_SECTION stateLock;

static bool stateLockInitialised = false;

void initStateLock() {
    if (!stateLockInitialised) {
        InitializeCriticalSection(&stateLock);
        stateLockInitialised = true;
    }
}

bool stateLockReady() {
    return stateLockInitialised;
}

void resetLauncherState() {
    // Pictures and the news text are owned by the record; a test reset may
    // find them set by an earlier case in the same process.
    if (launcher.newsText) {
        free(launcher.newsText);
    }
    if (launcher.backgroundPicture) {
        ((IUnknown*)launcher.backgroundPicture)->Release();
    }
    for (int i = 0; i < launcher.bannerCount && i < BannerSlots; i++) {
        if (launcher.bannerPictures[i]) {
            ((IUnknown*)launcher.bannerPictures[i])->Release();
        }
    }
    memset(&launcher, 0, sizeof(launcher));
    launcher.uiScale = 1.0;
    englishTexts(&launcher.texts);
    copyWide(launcher.statusText, 600, textTable[TextStarting].english);
    copyWide(launcher.gameTitle, 200, L"Orlen");
    copyWide(launcher.gameExe, 260, L"duskgame.exe");
    launcher.connections = DefaultConnections;
    launcher.maxDownloadRate = -1;
    launcher.updatePhase = Working;
    launcher.hoverIndex = -1;
    launcher.pressedIndex = -1;
}

LONG loadPhase() {
    return InterlockedCompareExchange(&launcher.updatePhase, 0, 0);
}

void storePhase(UpdatePhase phase) {
    // Phase first: a Retry that finds the mark clear then also finds the
    // new phase.
    InterlockedExchange(&launcher.updatePhase, phase);
    InterlockedExchange(&launcher.runStarting, 0);
}

static bool markRunFrom(bool fromReady) {
    // Mark first, then look at the phase, in the opposite order to
    // storePhase, so that no phase store can slip between the two looks.
    if (InterlockedCompareExchange(&launcher.runStarting, 1, 0) != 0) {
        return false;
    }
    LONG phase = loadPhase();
    if (phase != Failed && !(fromReady && phase == Ready)) {
        InterlockedExchange(&launcher.runStarting, 0);
        return false;
    }
    return true;
}

bool markRetryRun() {
    return markRunFrom(false);
}

bool markRepairRun() {
    return markRunFrom(true);
}

void unmarkRetryRun() {
    InterlockedExchange(&launcher.runStarting, 0);
}

LONG loadManifestVersion() {
    return InterlockedCompareExchange(&launcher.manifestVersion, 0, 0);
}

void storeManifestVersion(LONG version) {
    InterlockedExchange(&launcher.manifestVersion, version);
}

void postStateChanged() {
    // A null window would turn the post into a thread message.
    if (!launcher.mainWindow) {
        return;
    }
    if (InterlockedExchange(&launcher.statePostPending, 1) != 0) {
        return;
    }
    // A post that never arrives must not keep every later one back.
    if (!PostMessageW(launcher.mainWindow, WM_STATE_CHANGED, 0, 0)) {
        InterlockedExchange(&launcher.statePostPending, 0);
    }
}

void takeStateChanged() {
    InterlockedExchange(&launcher.statePostPending, 0);
}

static void storeStatus(int isError, const wchar_t* format, va_list args) {
    EnterCriticalSection(&stateLock);
    formatWideV(launcher.statusText, 600, format, args);
    launcher.statusText[599] = 0;
    launcher.statusIsError = isError;
    LeaveCriticalSection(&stateLock);
}

void setStatus(int isError, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    storeStatus(isError, format, args);
    va_end(args);
    postStateChanged();
}
