// Stands in for the launcher's executable in self-update tests:
//   StartMarker          writes "started.txt" (its own path) into the
//                        current folder and ends
//   StartMarker wait MS  keeps running for MS milliseconds, as the running
//                        old launcher does
#include <windows.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && wcscmp(argv[1], L"wait") == 0) {
        Sleep(wcstoul(argv[2], nullptr, 10));
        return 0;
    }
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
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
