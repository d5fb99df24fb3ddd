#include "app/Elevation.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/GamePaths.h"
#include "app/LauncherState.h"
#include "app/Texts.h"
#include "app/SingleInstance.h"

static bool tokenIsElevated() {
    HANDLE token = nullptr;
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

bool updateAsAdministrator() {
    std::wstring self = systemPath(launcher.selfPath);
    // The new launcher must find the game folder free; the claim comes back
    // if it does not start.
    releaseGameFolder();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = launcher.mainWindow;
    info.lpVerb = L"runas";
    info.lpFile = self.c_str();
    info.lpDirectory = wcslen(launcher.gameDir) <= MAX_PATH - 2 ? launcher.gameDir : nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        if (launcher.mainWindow) {
            PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
        }
        return true;
    }
    DWORD error = GetLastError();
    claimGameFolder(launcher.gameDir);
    if (error == ERROR_CANCELLED) {
        setStatusText(1, TextElevationDeclined);
    } else {
        setStatusText(1, TextElevationFailed, (unsigned long)error);
    }
    return false;
}
