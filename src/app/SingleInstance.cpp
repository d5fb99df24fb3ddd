#include "app/SingleInstance.h"

#include <windows.h>
#include <stdint.h>
#include <wchar.h>

#include "app/GamePaths.h"
#include "net/Fnv1a.h"
#include "net/TextHelpers.h"
#include "protocol/PathLimits.h"

// The held mutex; the UI thread takes it at start-up and the update worker
// may hand it on during a self-update.
static HANDLE volatile folderClaim = nullptr;

static const wchar_t mutexPrefix[] = L"Global\\OrlenQuillon-Velmora-";
static const uint64_t unidentifiedFolder = 0;

// The folder's volume serial number and file index, hashed (64-bit
// FNV-1a); unidentifiedFolder when the folder cannot be opened.
static uint64_t folderIdentity(const wchar_t* folder) {
    HANDLE handle = CreateFileW(systemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return unidentifiedFolder;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) {
        return unidentifiedFolder;
    }
    // Each part's bytes from the lowest up, as the name always had them.
    unsigned char bytes[12];
    const DWORD parts[3] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    for (int i = 0; i < 12; i++) {
        bytes[i] = (unsigned char)((parts[i / 4] >> (8 * (i % 4))) & 0xFF);
    }
    uint64_t hash = fnv1a64(bytes, sizeof(bytes));
    return hash == unidentifiedFolder ? 1 : hash;
}

// "Global\": launchers of two signed-in users share one folder too. A
// mutex needs no SeCreateGlobalPrivilege there, only file mappings do.
std::wstring gameFolderMutexName(const wchar_t* gameDir) {
    wchar_t name[64];
    formatWide(name, 64, L"%ls%016llx", mutexPrefix,
               (unsigned long long)folderIdentity(gameDir));
    return name;
}

bool gameFolderOpens(const wchar_t* gameDir) {
    return folderIdentity(gameDir) != unidentifiedFolder;
}

static bool namesUnidentifiedFolder(const std::wstring& name) {
    return name.compare(wcslen(mutexPrefix), std::wstring::npos, L"0000000000000000") == 0;
}

static std::wstring handOverEventName(const std::wstring& mutexName) {
    return mutexName + L"-handover";
}

bool claimGameFolder(const wchar_t* gameDir, bool takingOver) {
    std::wstring name = gameFolderMutexName(gameDir);
    if (namesUnidentifiedFolder(name)) {
        // A folder that cannot be told apart from another is taken: two
        // launchers on one folder would spoil each other's files.
        return false;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        // A launcher running as administrator holds a mutex that ordinary
        // rights may not open; without a mutex otherwise nothing can be
        // told, so run rather than refuse.
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Only the launcher that the holder started to take its place may
        // share the mutex, and only while the holder waits for it.
        HANDLE offer = takingOver ? OpenEventW(EVENT_MODIFY_STATE, FALSE,
                                               handOverEventName(name).c_str())
                                  : nullptr;
        if (!offer) {
            CloseHandle(mutex);
            return false;
        }
        SetEvent(offer);
        CloseHandle(offer);
    }
    HANDLE previous = InterlockedExchangePointer((PVOID volatile*)&folderClaim, mutex);
    if (previous) {
        CloseHandle(previous);
    }
    return true;
}

HANDLE offerGameFolder(const wchar_t* gameDir) {
    std::wstring name = gameFolderMutexName(gameDir);
    if (namesUnidentifiedFolder(name)) {
        return nullptr;
    }
    return CreateEventW(nullptr, TRUE, FALSE, handOverEventName(name).c_str());
}

// Waits for either handle, up to waitMs, answering messages that other
// threads send to this one's windows meanwhile: a launcher that brings this
// window back (ShowWindow from another process) must not wait on the wait.
static void waitAnsweringSentMessages(HANDLE* waits, DWORD count, DWORD waitMs) {
    ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        DWORD left = now >= deadline ? 0 : (DWORD)(deadline - now);
        DWORD woken = MsgWaitForMultipleObjects(count, waits, FALSE, left, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + count || left == 0) {
            return;
        }
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool handOverGameFolder(HANDLE offer, HANDLE newLauncher, DWORD waitMs) {
    bool taken = false;
    if (offer && newLauncher) {
        HANDLE waits[2] = {offer, newLauncher};
        waitAnsweringSentMessages(waits, 2, waitMs);
        taken = WaitForSingleObject(offer, 0) == WAIT_OBJECT_0;
    }
    if (offer) {
        CloseHandle(offer);
    }
    releaseGameFolder();
    return taken;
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
    if (folder.empty() || namesUnidentifiedFolder(search->mutexName) ||
        gameFolderMutexName(folder.c_str()) != search->mutexName) {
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
