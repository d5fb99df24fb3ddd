// Presses Ctrl+C for a console program, as a player at its console would:
//   PressCtrlC FILE BYTES PROGRAM ARGS...
// starts PROGRAM with ARGS on a console of its own that it shares with
// this one, presses Ctrl+C once FILE holds BYTES bytes or more, and ends
// with the program's exit code; 100 and up when it cannot.
#include <windows.h>
#include <wchar.h>

#include <string>

static unsigned long long sizeOf(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return 0;
    }
    return ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// This program outlives the press it makes.
static BOOL WINAPI ignoreCtrlC(DWORD) {
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        return 100;
    }
    // The output stays where it was redirected to; the console is only
    // where the key press happens (Wine gives a program started from a
    // shell none that takes one).
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    if (!AllocConsole()) {
        return 101;
    }
    SetConsoleCtrlHandler(ignoreCtrlC, TRUE);
    unsigned long long bytes = wcstoull(argv[2], nullptr, 10);
    std::wstring command = L"\"" + std::wstring(argv[3]) + L"\"";
    for (int i = 4; i < argc; i++) {
        command += L" \"" + std::wstring(argv[i]) + L"\"";
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 102;
    }
    CloseHandle(process.hThread);
    for (int waited = 0; waited < 60000 && sizeOf(argv[1]) < bytes; waited += 20) {
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            break;
        }
    }
    int result;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
        result = 103;  // it ended before the press
    } else if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        result = 104;
    } else if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        result = 105;  // the press did not end it
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = (int)code;
    }
    if (result >= 100) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return result;
}
