// Stands in for the game executable and for a browser in tests: writes its
// command line and working directory, as UTF-8 lines "command=..." and
// "directory=...", to launch-record.txt beside itself (appended, so that
// several starts can be counted), then exits.
#include <windows.h>
#include <stdio.h>

#include <string>

static std::string utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    }
    return out;
}

int wmain() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record = self;
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"launch-record.txt";
    wchar_t directory[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, directory);
    std::string text = "command=" + utf8(GetCommandLineW()) + "\ndirectory=" + utf8(directory) + "\n";
    // Written whole under a lock of the file, so that readers never see half
    // a record and two starts never mix their lines.
    for (int attempt = 0; attempt < 100; attempt++) {
        HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
            CloseHandle(file);
            return 0;
        }
        Sleep(20);
    }
    return 1;
}
