// What the window's controls do when released: close, minimise, start the
// game, retry the update, open a banner or link button's web page.
#pragma once

#include <windows.h>

// The action of a hit region.
void runRegionAction(HWND window, int region);

// Starts the game executable in the game folder and closes the launcher;
// only in Ready and Failed. A failure is shown in a message box; a launcher
// that runs as administrator and cannot drop its rights says so in the
// status line and starts nothing.
void startGame();

// Opens the shown banner's link (HitBanner) or a link button's URL
// (HitLink1..HitLink6) in the browser, http and https only, never with the
// rights of a launcher that runs as administrator.
void openRegionLink(int index);

// Whether the text begins with "https://" or "http://", exactly as written.
bool isWebLink(const wchar_t* url);

// Starts a new update run after a failed one; never a second run at once.
// Returns whether a thread was started.
bool retryUpdate();

// Starts a repair run, which hashes every listed file, after a finished or
// a failed run; never a second run at once. Returns whether a thread was
// started.
bool repairGame();
