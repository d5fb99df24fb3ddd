#include "ui/Actions.h"

#include <process.h>
#include <shellapi.h>
#include <wchar.h>

#include "app/LauncherState.h"
#include "app/Texts.h"
#include "net/TextHelpers.h"
#include "update/UpdateWorker.h"

void gameCommandLine(const wchar_t* gameDir, const wchar_t* gameExe, const wchar_t* gameArgs,
                     wchar_t* path, wchar_t* commandLine) {
    formatWide(path, 520, L"%ls\\%ls", gameDir, gameExe);
    formatWide(commandLine, 780, L"\"%ls\" %ls", path, gameArgs);
}

void startGame() {
    LONG phase = loadPhase();
    if (phase != Ready && phase != Failed) {
        return;
    }
    wchar_t path[520];
    wchar_t commandLine[780];
    {
        StateLockHold hold;
        gameCommandLine(launcher.gameDir, launcher.gameExe, launcher.gameArgs, path,
                        commandLine);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, launcher.gameDir,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    DWORD error = GetLastError();
    wchar_t message[800];
    formatText(message, 800, TextCannotStart, path, (unsigned long)error);
    wchar_t title[MaxTextChars];
    formatText(title, MaxTextChars, TextMessageTitle);
    MessageBoxW(launcher.mainWindow, message, title, MB_ICONWARNING | MB_OK);
}

bool isWebLink(const wchar_t* url) {
    return wcsncmp(url, L"https://", 8) == 0 || wcsncmp(url, L"http://", 7) == 0;
}

void openRegionLink(int index) {
    wchar_t url[600] = L"";
    {
        StateLockHold hold;
        if (index == HitBanner) {
            if (launcher.bannerCount > 0) {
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
    ShellExecuteW(launcher.mainWindow, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

// Starts the run of a marked Retry or Repair.
static bool startMarkedRun(RunKind kind) {
    uintptr_t thread = _beginthreadex(nullptr, 0, updateWorker, (void*)kind, 0, nullptr);
    if (!thread) {
        // No run: the control stays available.
        unmarkRetryRun();
        return false;
    }
    CloseHandle((HANDLE)thread);
    return true;
}

bool retryUpdate() {
    return markRetryRun() && startMarkedRun(OrdinaryRun);
}

bool repairGame() {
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
        repairGame();
        break;
    default:
        openRegionLink(region);
        break;
    }
}
