// What the window's controls do when released: close, minimise, start the
// game, retry the update, open a banner or link button's web page.
#pragma once

#include <windows.h>

// The action of a hit region.
void runRegionAction(HWND window, int region);

// Starts the game executable in the game folder and closes the launcher;
// only in Ready and Failed. A failure is shown in a message box.
void startGame();

// The game's path (520 characters) and its command line (780 characters):
// the path in double quotes, one blank, then the arguments.
void gameCommandLine(const wchar_t* gameDir, const wchar_t* gameExe, const wchar_t* gameArgs,
                     wchar_t* path, wchar_t* commandLine);

// Opens the shown banner's link (HitBanner) or a link button's URL
// (HitLink1..HitLink6) in the browser, http and https only.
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
