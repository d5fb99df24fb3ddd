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

// A file or pipe handle that closes itself.
struct ScopedHandle {
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) : handle(h) {}
    ~ScopedHandle() { close(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    void close() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            CloseHandle(handle);
        }
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Paths of any length: the long form where Windows needs it.
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
bool readFileBytes(const std::wstring& path, std::string* bytes);
bool fileExists(const std::wstring& path);
// "OrlenQuillon\Velmora-<key>.<extension>": a game folder's state file,
// relative to LOCALAPPDATA.
std::wstring stateFileName(const std::wstring& gameDir, const wchar_t* extension);
void deleteTree(const std::wstring& path);

// Makes link a link to the folder target: under Wine a Unix symbolic link,
// which Wine shows as a reparse point; elsewhere a Windows one. False when
// none can be made here.
bool makeFolderLink(const std::wstring& link, const std::wstring& target);
// Makes the folders of path, each in turn, as the long form allows.
void createFolders(const std::wstring& path);
std::string narrow(const std::wstring& text);
// A file of tests/data, as the Windows path that VELMORA_TEST_DATA leads to.
std::wstring testDataPath(const wchar_t* name);
std::wstring widen(const std::string& utf8);
