// How Start Game starts the game: directly, or, from a launcher that runs
// as administrator, with the player's ordinary rights through the desktop
// shell; never elevated.
#pragma once

#include <windows.h>

#include <string>

#include "ui/DesktopShell.h"

// The game's executable in the game folder, its arguments, the command line
// "\"<path>\" <arguments>" and the folder it runs in; nothing cut.
struct GameLaunch {
    std::wstring path;
    std::wstring arguments;
    std::wstring commandLine;
    std::wstring folder;
};
GameLaunch gameLaunch(const wchar_t* gameDir, const wchar_t* gameExe, const wchar_t* gameArgs);

enum GameStartMethod { StartDirectly, StartThroughShell, StartRefused };

// An elevated launcher starts the game through a shell that runs with
// ordinary rights; where the shell runs elevated itself there are no lesser
// rights to drop to; without a shell it does not start the game.
GameStartMethod chooseGameStart(bool elevated, ShellRights shell);

// What startGameProcess asks and calls; tests replace them.
struct GameStarters {
    bool (*elevated)();
    ShellRights (*shellRights)();
    // False with the system's error.
    bool (*direct)(const GameLaunch& launch, DWORD* error);
    bool (*throughShell)(const GameLaunch& launch);
};
extern GameStarters gameStarters;

enum GameStartResult {
    GameStarted,
    GameStartFailed,          // *error says why
    GameNeedsOrdinaryRights,  // elevated, and no way to drop the rights
};

// Whether this process has rights above the player's own: elevated while
// the desktop shell runs with ordinary rights, or cannot be asked. Where
// the shell runs elevated too (UAC off, Wine) there are no lesser rights.
// Asks through gameStarters, like Start Game.
bool elevatedAbovePlayer();

GameStartResult startGameProcess(const GameLaunch& launch, DWORD* error);
