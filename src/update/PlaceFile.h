// Moving a finished file onto its name in the game folder.
#pragma once

#include <windows.h>

// Moves from onto to, replacing it, written through to the disk. The game
// or a virus scanner may hold either file for a while: 20 tries, 250 ms
// apart; a folder that needs other rights will not change by waiting.
// Returns ERROR_SUCCESS or the last move's error.
DWORD moveIntoPlace(const wchar_t* from, const wchar_t* to);
