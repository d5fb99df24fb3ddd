// Stands in for the launcher's executable in self-update tests:
//   StartMarker          writes "started.txt" (its own path) into the
//                        current folder and ends
//   StartMarker wait MS  keeps running for MS milliseconds, as the running
//                        old launcher does
// With VELMORA_MARKER_HOLD_MS set it first does what a launcher at start
// does: claims its folder (taking it over when started so), writes
// "claimed.txt" ("1" or "0") and holds the claim that long.
#include <windows.h>
#include <wchar.h>

#include <string>

#include "app/Elevation.h"
#include "app/SingleInstance.h"

static void claimLikeALauncher(const wchar_t* self, DWORD length) {
    wchar_t hold[16];
    if (!GetEnvironmentVariableW(L"VELMORA_MARKER_HOLD_MS", hold, 16)) {
        return;
    }
    std::wstring folder(self, length);
    folder.resize(folder.rfind(L'\\'));
    bool claimed = claimGameFolder(folder.c_str(), startedToTakeOver());
    HANDLE file = CreateFileW(L"claimed.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, claimed ? "1" : "0", 1, &written, nullptr);
        CloseHandle(file);
    }
    if (claimed) {
        Sleep(wcstoul(hold, nullptr, 10));
    }
}

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && wcscmp(argv[1], L"wait") == 0) {
        Sleep(wcstoul(argv[2], nullptr, 10));
        return 0;
    }
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    claimLikeALauncher(self, length);
    HANDLE file = CreateFileW(L"started.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, self, length * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
    return 0;
}
