/*
 * Carries out what a released control asks for: runRegionAction picks the action by hit region.
 * Shared launcher fields are copied under StateLockHold, and the slower work of starting a process
 * or opening a link follows once the lock is released. Retry and Repair first mark the run, then
 * start it, and take the mark back when nothing starts, or the control would stay unavailable.
 */
#include "ui/Actions.h"

#include <wchar.h>

#include "app/Elevation.h"
#include "app/PauseControl.h"
#include "app/LauncherState.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"
#include "net/TextHelpers.h"
#include "ui/GameStart.h"
#include "ui/LinkOpen.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"

void startGame() {
    LONG phase = loadPhase();
    if (phase != Ready && phase != Failed) {
        return;
    }
    GameLaunch launch;
    {
        StateLockHold hold;
        // Filled under the lock, so that folder, executable and arguments belong together.
        launch = gameLaunch(launcher.gameDir, launcher.gameExe, launcher.gameArgs);
    }
    DWORD error = ERROR_SUCCESS;
    GameStartResult result = startGameProcess(launch, &error);
    if (result == GameStarted) {
        // Posted, not sent, so this function returns before the window handles the close.
        PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    if (result == GameNeedsOrdinaryRights) {
        setStatusText(1, TextCannotStartUnelevated);
        return;
    }
    wchar_t message[800];
    formatText(message, 800, TextCannotStart, launch.path.c_str(), (unsigned long)error);
    wchar_t title[MaxTextChars];
    formatText(title, MaxTextChars, TextMessageTitle);
    MessageBoxW(launcher.mainWindow, message, title, MB_ICONWARNING | MB_OK);
}

bool isWebLink(const wchar_t* url) {
    return wcsncmp(url, L"https://", 8) == 0 || wcsncmp(url, L"http://", 7) == 0;
}

void openRegionLink(int index) {
    // Stays empty for an index without a link, which isWebLink then refuses.
    wchar_t url[600] = L"";
    {
        StateLockHold hold;
        if (index == HitBanner) {
            if (launcher.bannerCount > 0) {
                // Brings the index into range, e.g. 5 with 3 banners gives 2; the count above 0
                // also rules out a division by zero.
                int shown = launcher.bannerIndex % launcher.bannerCount;
                copyWide(url, 600, launcher.shownBannerLinks[shown]);
            }
        } else if (index >= HitLink1 && index <= HitLink6) {
            copyWide(url, 600, launcher.linkUrls[index - HitLink1]);
        }
    }
    if (!isWebLink(url)) {
        return;
    }
    openWebLink(url);
}

// Starts the run of a marked Retry or Repair.
static bool startMarkedRun(RunKind kind) {
    if (!startUpdateRun(kind)) {
        // No run: the control stays available.
        unmarkRetryRun();
        return false;
    }
    return true;
}

bool retryUpdate() {
    // The mark comes before any start, so a press that cannot get it starts nothing.
    if (!markRetryRun()) {
        return false;
    }
    // Exchanging 0 for 0 changes nothing: this is an atomic read of the flag.
    if (InterlockedCompareExchange(&launcher.retryAsAdministrator, 0, 0)) {
        if (updateAsAdministrator()) {
            // The mark stays set here, as the update goes on with administrator rights.
            return true;
        }
        // Declined: this launcher stays, and Retry asks again.
        unmarkRetryRun();
        return false;
    }
    return startMarkedRun(OrdinaryRun);
}

bool repairGame() {
    // A refused mark ends here, without unmarking what another run holds.
    return markRepairRun() && startMarkedRun(RepairRun);
}

void runRegionAction(HWND window, int region) {
    switch (region) {
    case HitClose:
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case HitMinimize:
        ShowWindow(window, SW_MINIMIZE);
        break;
    case HitStart:
        startGame();
        break;
    case HitRetry:
        retryUpdate();
        break;
    case HitRepair:
        // While a run downloads the control pauses and resumes it.
        if (!pressPauseControl()) {
            repairGame();
        }
        break;
    default:
        // Banner and link buttons land here; openRegionLink does nothing for a region it does not
        // know.
        openRegionLink(region);
        break;
    }
}
