// The demo game that the launcher installs and starts: a message box that
// shows how it was started.
#include <windows.h>

#include <stdio.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t text[2048];
    _snwprintf(text, 2048, L"Dusk of Orlen is running.\n\nCommand line:\n%ls\n\nFolder:\n%ls",
               GetCommandLineW(), folder);
    text[2047] = 0;
    MessageBoxW(nullptr, text, L"Dusk of Orlen (demo)", MB_OK | MB_ICONINFORMATION);
    return 0;
}
