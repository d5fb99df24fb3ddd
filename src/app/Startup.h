// Process start-up: paths, settings, scale, fonts, the window, the first run.
#pragma once

#include <windows.h>

#include "protocol/WireLimits.h"
#include "update/BaseUrl.h"

// gameDir is selfPath up to its last backslash, selfName what follows it;
// without a backslash both are the whole path. Buffers of
// launcherPathCapacity characters.
void splitSelfPath(const wchar_t* selfPath, wchar_t* gameDir, wchar_t* selfName);

// Rewrites path (launcherPathCapacity characters) with the long name of
// each part, where it has one: started through an 8.3 short path, the
// process reports that spelling, and the manifest lists the long one.
void useLongPathName(wchar_t* path);

// The built-in default URL, unscrambled into buffer (1024 characters).
void unscrambleDefaultUrl(wchar_t* buffer);

// Reads launcher.ini in gameDir into baseUrl, falling back to the built-in
// default when the file, the key or a usable value is missing.
void readBaseUrl(const wchar_t* gameDir, wchar_t* baseUrl);

// Reads Mirror1= to Mirror4= of launcher.ini in gameDir into mirrors
// (maxListedMirrors buffers of maxBaseUrlChars + 1), skipping values that
// are not http or https base URLs; returns how many it kept.
int readMirrors(const wchar_t* gameDir, wchar_t (*mirrors)[maxBaseUrlChars + 1]);

// MaxDownloadRate= of launcher.ini in gameDir, in KB/s (0: no cap); -1
// when the key is missing or its value is not a number.
long readMaxDownloadRate(const wchar_t* gameDir);

// x and y of a W x H window centred in the work area.
POINT centredWindowOrigin(const RECT& workArea, int W, int H);

// Creates the eight fonts for the current uiScale, in their fixed order.
void createFonts();

// The window class's large and small icons: icon resource 1 of the module at
// the system sizes, each replaced by the painted tile when it cannot load.
void loadClassIcons(HINSTANCE instance, HICON* largeIcon, HICON* smallIcon);

// The whole start-up and message loop. Returns the process exit code: 0,
// or non-zero when the window could not be made.
int runLauncher(HINSTANCE instance, int showCommand);
