// The desktop shell (Explorer) as a way to start a program with the
// player's ordinary rights from a launcher that runs as administrator: the
// shell's own ShellExecute, reached through IShellWindows.
#pragma once

#include <string>

enum ShellRights {
    NoShell = 0,       // no desktop shell could be reached
    ShellOrdinary = 1,  // the shell runs with the player's ordinary rights
    ShellElevated = 2,  // the shell itself runs elevated (no UAC split)
};

// How the desktop shell's process runs.
ShellRights desktopShellRights();

// Asks the desktop shell to start file with arguments in folder; true once
// the shell took the request.
bool startThroughDesktopShell(const std::wstring& file, const std::wstring& arguments,
                              const std::wstring& folder);
