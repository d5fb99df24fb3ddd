// One launcher per game folder: two would write the same partial files and
// the same temporary cache file. A named mutex marks the folder as taken.
#pragma once

#include <string>

// "Local\OrlenQuillon-Velmora-" and 16 hexadecimal digits: the 64-bit
// FNV-1a hash of the folder's path as the file system resolves it (long
// names, links followed), upper-cased, so that every spelling of one folder
// gives one name and a path of any length fits.
std::wstring gameFolderMutexName(const wchar_t* gameDir);

// Takes the game folder for this process: false when another launcher has
// it. The claim lasts until releaseGameFolder or the end of the process.
bool claimGameFolder(const wchar_t* gameDir);

// Gives the claim up, so that the launcher this process starts after a
// self-update can take the folder while this one is closing.
void releaseGameFolder();

// Brings the window of the launcher that runs from gameDir in another
// process to the front, restored if it was minimised.
void showOtherLauncher(const wchar_t* gameDir);
