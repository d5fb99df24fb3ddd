// Helpers shared by the in-process tests: a fresh launcher state, temporary
// folders with real files, and small file utilities.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

// Initialises stateLock once per process and resets LauncherState.
void resetForTest();

// A new empty folder under the system temp folder, deleted with its
// contents when the object goes away.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::wstring file(const std::wstring& relative) const;
    std::wstring path;
};

bool writeFileBytes(const std::wstring& path, const std::string& bytes);
bool readFileBytes(const std::wstring& path, std::string* bytes);
bool fileExists(const std::wstring& path);
void deleteTree(const std::wstring& path);
std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& utf8);
