// The names the launcher hands to the file system for game-folder files:
// past what Windows takes without long-path support, the "\\?\" form.
#pragma once

#include <string>

// path as given while it has at most 247 characters (what CreateDirectory
// takes without long-path support), which leaves every ordinary folder as it
// always was. Longer: its full, normalised form with the "\\?\" (or
// "\\?\UNC\") prefix, which the system takes up to 32,767 characters.
// Empty when no such form exists.
std::wstring systemPath(const std::wstring& path);

// systemPath of "<gameDir>\<relative>".
std::wstring gameFilePath(const wchar_t* gameDir, const std::wstring& relative);

// The path as a player reads it: without the "\\?\" prefix.
std::wstring shownPath(const std::wstring& path);
