#include "app/SingleInstance.h"

#include <windows.h>
#include <wchar.h>

#include "net/TextHelpers.h"

// The held mutex; the UI thread takes it at start-up and the update worker
// may hand it on during a self-update.
static HANDLE volatile folderClaim = nullptr;

// The folder as the file system names it, so that a short name, another
// letter case or a link to it all come to one path; the text as given when
// it cannot be opened.
static std::wstring resolvedFolder(const wchar_t* folder) {
    HANDLE handle = CreateFileW(folder, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return folder;
    }
    wchar_t path[1024];
    DWORD length = GetFinalPathNameByHandleW(handle, path, 1024,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= 1024) {
        return folder;
    }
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
        // Without a mutex nothing can be told; run rather than refuse.
        return true;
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
    wchar_t image[1024];
    DWORD size = 1024;
    BOOL ok = QueryFullProcessImageNameW(process, 0, image, &size);
    CloseHandle(process);
    if (!ok) {
        return L"";
    }
    std::wstring path = image;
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
