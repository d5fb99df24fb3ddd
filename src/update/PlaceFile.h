// Moving a finished file onto its name in the game folder.
#pragma once

#include <windows.h>

// Moves from onto to, replacing it, written through to the disk. The game
// or a virus scanner may hold either file for a while: 20 tries, 250 ms
// apart; a folder that needs other rights will not change by waiting.
// A launcher that runs as administrator (elevated) refuses (ERROR_CANT_RESOLVE_FILENAME,
// at once) a path that passes through a reparse point below gameDir, and
// renames through the handle it checked the file by: a link planted in the
// folder must not steer its rights elsewhere. Returns ERROR_SUCCESS or the
// last move's error.
DWORD moveIntoPlace(const wchar_t* from, const wchar_t* to, const wchar_t* gameDir,
                    bool elevated);

// Whether a folder between gameDir and path is a reparse point.
bool passesThroughReparsePoint(const wchar_t* gameDir, const wchar_t* path);

// Whether a launcher that runs as administrator refuses to make path (a
// partial file or a folder) in the game folder: it passes through a
// reparse point below gameDir, or is one itself.
bool refusedWhenElevated(const wchar_t* gameDir, const wchar_t* path);
