/*
 * Keeps a short path as it stands or builds its prefixed full form, sends game-folder paths
 * through that same choice, and takes the prefix off again for display.
 */
#include "update/FilePaths.h"

#include <windows.h>

#include "protocol/PathLimits.h"

static const size_t plainPathLimit = 247;

static bool startsWith(const std::wstring& text, const wchar_t* head) {
    return text.compare(0, wcslen(head), head) == 0;
}

std::wstring systemPath(const std::wstring& path) {
    // An already prefixed path passes unchanged, so a second call adds no second prefix.
    if (path.size() <= plainPathLimit || startsWith(path, L"\\\\?\\")) {
        return path;
    }
    // "\\?\" turns off the system's own clean-up ("/" as "\", "." names), so
    // that clean-up happens here first.
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed > maxFullPathChars + 1) {
        return std::wstring();
    }
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    // On success the length leaves out the null that needed counts; a length of needed or more
    // means the path outgrew the buffer between the two calls.
    if (length == 0 || length >= needed) {
        return std::wstring();
    }
    full.resize(length);
    if (startsWith(full, L"\\\\.\\")) {
        // A device; the manifest rules never name one.
        return std::wstring();
    }
    if (startsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::wstring gameFilePath(const wchar_t* gameDir, const std::wstring& relative) {
    return systemPath(std::wstring(gameDir) + L"\\" + relative);
}

std::wstring shownPath(const std::wstring& path) {
    // Tested first because the shorter prefix matches these paths too; "\\?\UNC\server\share"
    // becomes "\\server\share".
    if (startsWith(path, L"\\\\?\\UNC\\")) {
        return L"\\\\" + path.substr(8);
    }
    if (startsWith(path, L"\\\\?\\")) {
        return path.substr(4);
    }
    return path;
}
