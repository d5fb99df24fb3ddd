// One launcher per game folder: two would write the same partial files and
// the same temporary cache file. A named mutex marks the folder as taken.
#pragma once

#include <windows.h>

#include <string>

// "Global\OrlenQuillon-Velmora-" and 16 hexadecimal digits: the 64-bit
// FNV-1a hash of the folder's identity (its volume's serial number and its
// file index), so that every spelling of one folder (short names, letter
// case, links to it) gives one name and a path of any length fits. All
// zeros for a folder that cannot be opened.
std::wstring gameFolderMutexName(const wchar_t* gameDir);

// Whether the folder opens, so that it can be told apart from every other
// one: a claim of a folder that does not is refused.
bool gameFolderOpens(const wchar_t* gameDir);

// Takes the game folder for this process: false when another launcher has
// it, or when the folder cannot be identified. takingOver: this launcher
// was started to take the place of the one that holds the folder, and
// takes it while that one offers it. The claim lasts until
// releaseGameFolder or the end of the process.
bool claimGameFolder(const wchar_t* gameDir, bool takingOver = false);

// Gives the claim up, so that the launcher this process starts after a
// self-update can take the folder while this one is closing.
void releaseGameFolder();

// Before starting the launcher that is to take this one's place: offers the
// folder to it (an event it sets once it holds the folder). Null when no
// offer could be made; the claim stays in any case.
HANDLE offerGameFolder(const wchar_t* gameDir);

// Once the new launcher started: waits until it holds the folder or has
// ended (waitMs at most; messages sent to this thread's windows are
// answered meanwhile), then gives this process's claim up. Closes offer.
// True when the new launcher took the folder.
bool handOverGameFolder(HANDLE offer, HANDLE newLauncher, DWORD waitMs = 30000);

// Brings the window of the launcher that runs from gameDir in another
// process to the front, restored if it was minimised.
void showOtherLauncher(const wchar_t* gameDir);
