#include "app/SingleInstance.h"

#include <windows.h>
#include <wchar.h>

#include "app/GamePaths.h"
#include "net/TextHelpers.h"
#include "protocol/PathLimits.h"

// The held mutex; the UI thread takes it at start-up and the update worker
// may hand it on during a self-update.
static HANDLE volatile folderClaim = nullptr;

// The folder as the file system names it, so that a short name, another
// letter case or a link to it all come to one path; the text as given when
// it cannot be opened.
static std::wstring resolvedFolder(const wchar_t* folder) {
    HANDLE handle = CreateFileW(systemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return folder;
    }
    std::wstring path(launcherPathCapacity, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &path[0], (DWORD)path.size(),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= path.size()) {
        return folder;
    }
    path.resize(length);
    return path;
}

std::wstring gameFolderMutexName(const wchar_t* gameDir) {
    std::wstring folded = foldCase(resolvedFolder(gameDir).c_str());
    uint64_t hash = 0xcbf29ce484222325ull;
    for (wchar_t unit : folded) {
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= (uint64_t)((unit >> shift) & 0xFF);
            hash *= 0x100000001b3ull;
        }
    }
    wchar_t name[64];
    formatWide(name, 64, L"Local\\OrlenQuillon-Velmora-%016llx", (unsigned long long)hash);
    return name;
}

bool claimGameFolder(const wchar_t* gameDir) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, gameFolderMutexName(gameDir).c_str());
    if (!mutex) {
        // A launcher running as administrator holds a mutex that ordinary
        // rights may not open; without a mutex otherwise nothing can be
        // told, so run rather than refuse.
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    HANDLE previous = InterlockedExchangePointer((PVOID volatile*)&folderClaim, mutex);
    if (previous) {
        CloseHandle(previous);
    }
    return true;
}

void releaseGameFolder() {
    HANDLE mutex = InterlockedExchangePointer((PVOID volatile*)&folderClaim, nullptr);
    if (mutex) {
        CloseHandle(mutex);
    }
}

namespace {

struct LauncherSearch {
    std::wstring mutexName;
    DWORD ownProcess;
    HWND found;
};

// The folder of the process that owns window, or "" when it cannot be read.
std::wstring processFolder(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return L"";
    }
    std::wstring path(launcherPathCapacity, L'\0');
    DWORD size = (DWORD)path.size();
    BOOL ok = QueryFullProcessImageNameW(process, 0, &path[0], &size);
    CloseHandle(process);
    if (!ok) {
        return L"";
    }
    path.resize(size);
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

BOOL CALLBACK matchLauncherOfFolder(HWND window, LPARAM context) {
    LauncherSearch* search = (LauncherSearch*)context;
    wchar_t className[32];
    if (!GetClassNameW(window, className, 32) || wcscmp(className, L"TarnLauncher") != 0) {
        return TRUE;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->ownProcess) {
        return TRUE;
    }
    std::wstring folder = processFolder(window);
    if (folder.empty() || gameFolderMutexName(folder.c_str()) != search->mutexName) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

}  // namespace

void showOtherLauncher(const wchar_t* gameDir) {
    LauncherSearch search = {gameFolderMutexName(gameDir), GetCurrentProcessId(), nullptr};
    EnumWindows(matchLauncherOfFolder, (LPARAM)&search);
    if (!search.found) {
        return;  // still starting: its window comes up by itself
    }
    if (IsIconic(search.found)) {
        ShowWindow(search.found, SW_RESTORE);
    }
    SetForegroundWindow(search.found);
}
