// The one process-wide record that the UI thread, the update worker and the
// artwork loader share, with its lock and the status channel.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "app/Texts.h"
#include "protocol/PathLimits.h"
#include "protocol/WireLimits.h"
#include "update/ConfigConnections.h"
#include "update/Mirrors.h"

struct IPicture;

// Posted when LauncherState changed, at most one at a time (see
// postStateChanged); the window repaints what differs.
#define WM_STATE_CHANGED (WM_APP + 1)

enum UpdatePhase : LONG {
    Working = 0,
    Ready = 1,
    Failed = 2,
    Restarting = 3,
};

enum HitRegion {
    HitClose = 0,
    HitMinimize = 1,
    HitStart = 2,
    HitRetry = 3,
    HitBanner = 4,
    HitLink1 = 5,
    HitLink6 = 10,
    HitRepair = 11,
    HitRegionCount = 12,
};

const int LinkCount = 6;
const int BannerSlots = 5;

struct LauncherState {
    // Fixed by start-up before any other thread exists; read without the lock.
    wchar_t selfPath[launcherPathCapacity];
    wchar_t selfName[launcherPathCapacity];
    wchar_t gameDir[launcherPathCapacity];
    wchar_t baseUrl[maxBaseUrlChars + 1];
    // Mirror1= to Mirror4= of launcher.ini that are usable, in that order.
    wchar_t mirrors[maxListedMirrors][maxBaseUrlChars + 1];
    int mirrorCount;
    // MaxDownloadRate= of launcher.ini in KB/s; -1 when not set or not valid.
    long maxDownloadRate;
    double uiScale;
    HFONT titleFont;
    HFONT startFont;
    HFONT bodyFont;
    HFONT labelFont;
    HFONT emblemFont;
    HFONT glyphFontLarge;
    HFONT glyphFontSmall;
    HFONT versionFont;
    HWND mainWindow;

    // Run status. Texts and counters under stateLock; the phase and the
    // manifest version are single 32-bit values stored atomically.
    wchar_t statusText[600];
    LONG statusIsError;
    volatile LONG updatePhase;
    // Set by Retry before it creates the new run's thread and cleared by the
    // next phase store, the new run's first step: a second Retry in that
    // gap, while the phase still reads Failed, starts nothing.
    volatile LONG runStarting;
    // Set by a run that failed for want of rights in the game folder, whose
    // Retry starts the launcher again as administrator; cleared by the next
    // run.
    volatile LONG retryAsAdministrator;
    volatile LONG manifestVersion;
    wchar_t currentFile[400];
    // Bumped each time the file row is given to another file; with several
    // files in progress at once only the one holding the row moves
    // fileBytesDone (see FileRow.h).
    unsigned fileRowHolder;
    uint64_t fileBytesDone;
    uint64_t fileBytesTotal;
    uint64_t totalBytesDone;
    uint64_t totalBytesTotal;
    // Set by the download pass while files arrive: bytes per second over the
    // last seconds (0 while unknown) and the bytes still to come.
    uint64_t downloadRate;
    uint64_t downloadBytesLeft;

    // Remote configuration, under stateLock.
    wchar_t gameTitle[200];
    wchar_t gameExe[260];
    wchar_t gameArgs[512];
    wchar_t versionName[120];
    int connections;
    wchar_t linkLabels[LinkCount][16];
    wchar_t linkUrls[LinkCount][600];
    // The configured link of banner N at N - 1; only the configuration
    // writes it.
    wchar_t bannerLinks[BannerSlots][600];
    wchar_t* newsText;
    // Bumped with every new newsText, so that the window copies the text
    // only when it changed.
    unsigned newsGeneration;
    // The texts in use: English until a strings.txt is applied, under
    // stateLock; the generation is bumped with every new set.
    TextSet texts;
    unsigned textsGeneration;

    // Artwork, under stateLock.
    IPicture* backgroundPicture;
    IPicture* bannerPictures[BannerSlots];
    // The links of the shown banners in display order, installed with them:
    // shownBannerLinks[j] belongs to bannerPictures[j].
    wchar_t shownBannerLinks[BannerSlots][600];
    int bannerCount;
    int bannerIndex;

    // 1 while a WM_STATE_CHANGED is on its way to the window: set by the
    // poster that sends it, cleared by the window when it takes it.
    volatile LONG statePostPending;

    // Window-only values: UI thread alone, never locked.
    RECT hitRects[HitRegionCount];
    int hoverIndex;
    int pressedIndex;
};

extern LauncherState launcher;
extern CRITICAL_SECTION stateLock;

// Puts every field to its start-up value. Start-up calls it once; tests call
// it to begin from a fresh record.
void resetLauncherState();

// Initialises stateLock; first thing at start-up.
void initStateLock();

// Whether initStateLock has run; until then nothing may take the lock.
bool stateLockReady();

LONG loadPhase();
// Stores the phase, then clears the Retry mark.
void storePhase(UpdatePhase phase);

// Sets the Retry mark when the phase is Failed and no run has been started
// since the phase was stored; false when a run must not start.
bool markRetryRun();
// The same for Repair, which may start a run after a finished one too.
bool markRepairRun();
// Undoes the mark when the run's thread could not be created.
void unmarkRetryRun();
LONG loadManifestVersion();
void storeManifestVersion(LONG version);

// Sets the status line (cut at 599 characters) and its error flag under the
// lock, then wakes the window with postStateChanged.
void setStatus(int isError, const wchar_t* format, ...);

// Posts WM_STATE_CHANGED to the main window unless one is still pending:
// however many changes come before the window takes it, it repaints once,
// from the state as it then is.
void postStateChanged();

// The window takes the pending WM_STATE_CHANGED: the next change posts
// again. Called before the window reads the state, so that no change made
// after that read goes without a post.
void takeStateChanged();

// Scoped hold of stateLock.
struct StateLockHold {
    StateLockHold() { EnterCriticalSection(&stateLock); }
    ~StateLockHold() { LeaveCriticalSection(&stateLock); }
    StateLockHold(const StateLockHold&) = delete;
    StateLockHold& operator=(const StateLockHold&) = delete;
};
