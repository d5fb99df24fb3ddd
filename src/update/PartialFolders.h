// The folders in which the launcher has begun partial files, kept beside
// the state cache: a folder that a later manifest drops as a whole holds no
// listed file, and would otherwise never be looked into again.
#pragma once

#include <string>
#include <vector>

// The folders noted for gameDir ("a\b", below the game folder), each one a
// path the manifest rules accept; lines that are not are passed over, so
// the file can never lead outside the game folder.
std::vector<std::wstring> readPartialFolders(const wchar_t* gameDir,
                                             const wchar_t* launcherName);

// Notes folder (not "") before a partial file is begun in it.
void notePartialFolder(const wchar_t* gameDir, const std::wstring& folder);

// Rewrites the note with these folders alone.
void writePartialFolders(const wchar_t* gameDir, const std::vector<std::wstring>& folders);
