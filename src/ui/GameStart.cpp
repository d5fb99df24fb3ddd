/*
 * Builds the game's paths and command line, picks a way to start it from the launcher's elevation
 * and the shell's, and carries that out. Outside calls go through the gameStarters table, so
 * replacing its entries changes what both startGameProcess and elevatedAbovePlayer see.
 */
#include "ui/GameStart.h"

#include "app/Elevation.h"
#include "app/GamePaths.h"

GameLaunch gameLaunch(const wchar_t* gameDir, const wchar_t* gameExe, const wchar_t* gameArgs) {
    GameLaunch launch;
    launch.folder = gameDir;
    launch.path = launch.folder + L"\\" + gameExe;
    launch.arguments = gameArgs;
    // The quotes keep a path with spaces together as the first argument.
    launch.commandLine = L"\"" + launch.path + L"\" " + launch.arguments;
    return launch;
}

GameStartMethod chooseGameStart(bool elevated, ShellRights shell) {
    if (!elevated || shell == ShellElevated) {
        return StartDirectly;
    }
    return shell == ShellOrdinary ? StartThroughShell : StartRefused;
}

static bool startDirectly(const GameLaunch& launch, DWORD* error) {
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring commandLine = launch.commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(systemPath(launch.path).c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                        0, nullptr, launch.folder.c_str(), &startup, &process)) {
        *error = GetLastError();
        return false;
    }
    // Closing the handles does not end the game; nothing here waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

static bool startAsDesktopUser(const GameLaunch& launch) {
    return startThroughDesktopShell(launch.path, launch.arguments, launch.folder);
}

GameStarters gameStarters = {processIsElevated, desktopShellRights, startDirectly,
                             startAsDesktopUser};

GameStartResult startGameProcess(const GameLaunch& launch, DWORD* error) {
    *error = ERROR_SUCCESS;
    bool elevated = gameStarters.elevated();
    // The shell is asked only when elevated; otherwise chooseGameStart ignores the NoShell passed
    // in its place.
    GameStartMethod method =
        chooseGameStart(elevated, elevated ? gameStarters.shellRights() : NoShell);
    if (method == StartDirectly) {
        return gameStarters.direct(launch, error) ? GameStarted : GameStartFailed;
    }
    if (method == StartThroughShell && gameStarters.throughShell(launch)) {
        return GameStarted;
    }
    return GameNeedsOrdinaryRights;
}

bool elevatedAbovePlayer() {
    // NoShell counts as above the player too, matching the refusal in chooseGameStart.
    return gameStarters.elevated() && gameStarters.shellRights() != ShellElevated;
}
