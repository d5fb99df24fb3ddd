/*
 * Sends text to the standard output or error stream, as UTF-16 to a console and as UTF-8 bytes to
 * a file or pipe. The two line functions add the line end and go through printText, where one lock
 * shared by both streams keeps each text whole.
 */
#include "console/ConsoleOutput.h"

#include <windows.h>

#include <string>

namespace {

// Taken around every write; made on first use, before any worker prints.
CRITICAL_SECTION& outputLock() {
    static CRITICAL_SECTION* lock = [] {
        // Never deleted, so a thread that still prints while the process ends finds a valid lock.
        CRITICAL_SECTION* made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return *lock;
}

}  // namespace

void printText(const std::wstring& text, bool toError) {
    HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) {
        return;
    }
    EnterCriticalSection(&outputLock());
    DWORD mode;
    DWORD written;
    // This call succeeds only on a console handle, so its failure marks redirected output.
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.c_str(), (DWORD)text.size(), &written, nullptr);
    } else {
        // The first call only measures. Empty text yields 0 bytes and nothing is written.
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0,
                                        nullptr, nullptr);
        std::string utf8((size_t)(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0) {
            WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &utf8[0], bytes,
                                nullptr, nullptr);
            WriteFile(out, utf8.data(), (DWORD)utf8.size(), &written, nullptr);
        }
    }
    LeaveCriticalSection(&outputLock());
}

void printLine(const std::wstring& line) {
    printText(line + L"\n", false);
}

void printErrorLine(const std::wstring& line) {
    printText(line + L"\n", true);
}
