/*
 * Opens a link through one of two replaceable openers, using the same decision as the game start.
 * Shell rights are queried only when the launcher is elevated; otherwise NoShell stands in.
 */
#include "ui/LinkOpen.h"

#include <windows.h>
#include <shellapi.h>

#include "app/LauncherState.h"
#include "ui/GameStart.h"

static bool openDirectly(const wchar_t* url) {
    // ShellExecuteW reports success as a value above 32; lower values are error codes.
    return (INT_PTR)ShellExecuteW(launcher.mainWindow, L"open", url, nullptr, nullptr,
                                  SW_SHOWNORMAL) > 32;
}

static bool openAsDesktopUser(const wchar_t* url) {
    return startThroughDesktopShell(url, L"", L"");
}

LinkOpeners linkOpeners = {openDirectly, openAsDesktopUser};

bool openWebLink(const wchar_t* url) {
    bool elevated = gameStarters.elevated();
    switch (chooseGameStart(elevated, elevated ? gameStarters.shellRights() : NoShell)) {
    case StartDirectly:
        return linkOpeners.direct(url);
    case StartThroughShell:
        return linkOpeners.throughShell(url);
    default:
        return false;
    }
}
