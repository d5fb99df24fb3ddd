/*
 * Keeps a small UTF-8 text file per game folder with one partial-file folder on each line. Folders
 * are appended one at a time as they are noted, read back through the manifest path rules, and
 * rewritten as a whole when the list shrinks. The file is a help and not a requirement: when it
 * cannot be opened, reading gives an empty list and the writers return quietly.
 */
#include "update/PartialFolders.h"

#include <windows.h>

#include "protocol/ManifestPath.h"
#include "protocol/Utf16.h"
#include "update/StateCache.h"

namespace {

// Far more than any game's folders take; a larger file is not read.
const DWORD largestNote = 4u << 20;

std::string utf8(const std::wstring& text) {
    // The length is passed explicitly, so the size returned counts no terminator; empty text gives
    // 0 and so an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0,
                                    nullptr, nullptr);
    std::string out(bytes > 0 ? (size_t)bytes : 0, '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], bytes, nullptr,
                            nullptr);
    }
    return out;
}

// Empty for text that is not valid UTF-8.
std::wstring wide(const std::string& text) {
    std::u16string units;
    utf8ToUtf16(text.data(), text.size(), &units);
    return wideUnits(units);
}

bool notePath(const wchar_t* gameDir, wchar_t* path) {
    return stateFilePath(gameDir, L"prt", path);
}

bool readWhole(const wchar_t* path, std::string* text) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    // The size is checked before anything is allocated. An empty file is a success with empty
    // text.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= (LONGLONG)largestNote;
    DWORD read = 0;
    if (ok && size.QuadPart > 0) {
        text->resize((size_t)size.QuadPart);
        ok = ReadFile(file, &(*text)[0], (DWORD)size.QuadPart, &read, nullptr) != 0;
        // Trims the text to the bytes really read, which leaves nothing when the read failed.
        text->resize(read);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

std::vector<std::wstring> readPartialFolders(const wchar_t* gameDir,
                                             const wchar_t* launcherName) {
    std::vector<std::wstring> folders;
    wchar_t path[260];
    std::string text;
    if (!notePath(gameDir, path) || !readWhole(path, &text)) {
        return folders;
    }
    std::string launcher = utf8(launcherName);
    // For "a\nb" the first line ends at 1 and the next starts at 2; that one ends at the text's
    // size, 3, and start becomes 4, which ends the loop.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();  // a line cut short by a crash is checked as any other
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The path rules take "/" alone, so separators are turned before the check and turned back
        // afterwards for Windows paths.
        for (char& c : line) {
            c = c == '\\' ? '/' : c;
        }
        if (line.empty() || manifestPathProblem(line, launcher)) {
            continue;
        }
        std::wstring folder = wide(line);
        for (wchar_t& c : folder) {
            c = c == L'/' ? L'\\' : c;
        }
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// Appends without looking for the folder first, so the same one may stand in the file several
// times; readers get every repeat and must cope with it.
void notePartialFolder(const wchar_t* gameDir, const std::wstring& folder) {
    wchar_t path[260];
    if (folder.empty() || !notePath(gameDir, path)) {
        return;
    }
    // With append access alone, each write lands at the end of the file, so earlier lines are
    // kept.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string line = utf8(folder) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

void writePartialFolders(const wchar_t* gameDir, const std::vector<std::wstring>& folders) {
    wchar_t path[260];
    if (!notePath(gameDir, path)) {
        return;
    }
    // No folders means no file, which reads back as an empty list.
    if (folders.empty()) {
        DeleteFileW(path);
        return;
    }
    std::string text;
    for (const std::wstring& folder : folders) {
        text += utf8(folder) + "\n";
    }
    // Truncates the old note, so the text is put together in full beforehand.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}
