/*
 * Reports whether the process is elevated and restarts the launcher through "runas", passing on
 * its claim to the game folder. The offer is made before the start, handed over once the start
 * succeeds and closed when it fails. The new process recognises its role by an argument on its
 * command line.
 */
#include "app/Elevation.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/GamePaths.h"
#include "app/LauncherState.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"
#include "app/SingleInstance.h"

static bool tokenIsElevated() {
    HANDLE token = nullptr;
    // A token that cannot be opened or queried counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

bool (*elevationSource)() = tokenIsElevated;

bool processIsElevated() {
    return elevationSource();
}


const wchar_t* const takeOverArgument = L"--take-over";

bool startedToTakeOver() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) {
        return false;
    }
    bool found = false;
    // Starts at 1 because the first entry is the program's own name.
    for (int i = 1; i < count; i++) {
        found = found || wcscmp(args[i], takeOverArgument) == 0;
    }
    LocalFree(args);
    return found;
}

bool updateAsAdministrator() {
    std::wstring self = systemPath(launcher.selfPath);
    // The claim stays while Windows asks the player, so that a launcher
    // started meanwhile finds the folder taken; the new one takes it over.
    HANDLE offer = offerGameFolder(launcher.gameDir);
    // Without an offer the claim cannot be passed on, so it is given up before the start; the
    // failure path below claims the folder again.
    if (!offer) {
        releaseGameFolder();
    }
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOCLOSEPROCESS fills info.hProcess for the hand-over, which makes closing it this
    // function's job. SEE_MASK_FLAG_NO_UI keeps the system's error box away, as the status line
    // reports the failure.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = launcher.mainWindow;
    info.lpVerb = L"runas";
    info.lpFile = self.c_str();
    info.lpParameters = takeOverArgument;
    info.lpDirectory = wcslen(launcher.gameDir) <= MAX_PATH - 2 ? launcher.gameDir : nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        handOverGameFolder(offer, info.hProcess);
        if (info.hProcess) {
            CloseHandle(info.hProcess);
        }
        if (launcher.mainWindow) {
            PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
        }
        return true;
    }
    // Read at once, since the calls below can overwrite the thread's last error.
    DWORD error = GetLastError();
    if (offer) {
        CloseHandle(offer);
    } else {
        claimGameFolder(launcher.gameDir);
    }
    if (error == ERROR_CANCELLED) {
        setStatusText(1, TextElevationDeclined);
    } else {
        setStatusText(1, TextElevationFailed, (unsigned long)error);
    }
    return false;
}
