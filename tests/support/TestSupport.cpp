/*
 * Gives tests a scratch folder, whole-file reads and writes, text conversion and folder links.
 * TempFolder owns a directory of its own and hands it to deleteTree when destroyed. The file
 * helpers pass their paths through systemPath before calling Windows, and report failure by their
 * result or, when creating and deleting folders, not at all.
 */
#include "TestSupport.h"

#include <stdio.h>

#include "app/GamePaths.h"
#include "app/LauncherState.h"
#include "update/FolderKey.h"

void resetForTest() {
    initStateLock();
    resetLauncherState();
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    wchar_t name[MAX_PATH];
    // The process id separates test processes running together and the counter separates folders
    // within one. CreateDirectoryW fails on an existing name, so a folder left by an earlier
    // process with the same id is skipped for the next number.
    for (;;) {
        swprintf(name, MAX_PATH, L"%lsvelmora-test-%lu-%ld", base, GetCurrentProcessId(),
                 InterlockedIncrement(&counter));
        if (CreateDirectoryW(name, nullptr)) {
            break;
        }
    }
    path = name;
}

TempFolder::~TempFolder() {
    deleteTree(path);
}

std::wstring TempFolder::file(const std::wstring& relative) const {
    return path + L"\\" + relative;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 16 MiB: 40 MiB
        // is written as 16, 16 and 8. Empty input skips the loop and leaves an empty file.
        DWORD chunk = (DWORD)std::min<size_t>(bytes.size() - done, 1 << 24);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += chunk;
    }
    CloseHandle(file);
    return ok;
}

bool readFileBytes(const std::wstring& path, std::string* bytes) {
    HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes->clear();
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    // A successful read of 0 bytes is the end of the file and leaves ok true; a failed read ends
    // the loop with ok false and the bytes so far kept.
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr) != 0) && read > 0) {
        bytes->append(buffer, read);
    }
    CloseHandle(file);
    return ok;
}

// True for a folder as well as for a file.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void deleteTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(systemPath(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following ".." would climb out and delete the parent's contents.
            if (name == L"." || name == L"..") {
                continue;
            }
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                deleteTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(systemPath(child).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(systemPath(child).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Works only on an empty folder, hence after the children and after the search handle is
    // closed.
    RemoveDirectoryW(systemPath(path).c_str());
}

void createFolders(const std::wstring& path) {
    // Starting at 3 steps over the root: C:\\a\\b\\c makes C:\\a, then C:\\a\\b, and the last call
    // makes the whole path. Folders that already exist just make their call fail, which is
    // ignored.
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1)) {
        CreateDirectoryW(systemPath(path.substr(0, slash)).c_str(), nullptr);
    }
    CreateDirectoryW(systemPath(path).c_str(), nullptr);
}

std::string narrow(const std::wstring& text) {
    // The first call only measures. With the length passed explicitly, no terminator is counted
    // and embedded zeros survive; empty text gives 0 and an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), nullptr, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), &out[0], n);
    return out;
}

std::wstring testDataPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"VELMORA_TEST_DATA", folder, MAX_PATH);
    std::wstring path = folder;
    // A Linux path from the build: Wine maps the Linux root to Z:.
    if (!path.empty() && path[0] == L'/') {
        path = L"Z:" + path;
    }
    // After both steps /srv/data becomes Z:\\srv\\data.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path + L"\\" + name;
}

std::wstring stateFileName(const std::wstring& gameDir, const wchar_t* extension) {
    wchar_t name[64];
    // The key is padded to 16 hex digits, so the names differ in length only by their extension.
    swprintf(name, 64, L"OrlenQuillon\\Velmora-%016llx.%ls",
             (unsigned long long)gameFolderKey(gameDir.c_str()), extension);
    return name;
}

// A link to a folder: under Wine a Unix symbolic link, which Wine shows as a
// reparse point and cannot make itself; elsewhere a Windows one.
bool makeFolderLink(const std::wstring& link, const std::wstring& target) {
    typedef char*(CDECL * UnixName)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so finding it also tells which way to make the
    // link.
    UnixName unixName = (UnixName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                 "wine_get_unix_file_name");
    if (!unixName) {
        return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    }
    char* unixTarget = unixName(target.c_str());
    size_t slash = link.rfind(L'\\');
    // The link doesn't exist yet, so only its parent folder is translated and its own name is
    // appended unchanged.
    char* unixFolder = unixName(link.substr(0, slash).c_str());
    if (!unixTarget || !unixFolder) {
        return false;
    }
    // The paths go in unquoted, so none of them may contain a space.
    std::wstring command = L"/bin/ln -s " + widen(unixTarget) + L" " + widen(unixFolder) + L"/" +
                           link.substr(slash + 1);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    HeapFree(GetProcessHeap(), 0, unixFolder);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The link's appearance decides the result, not the exit code of ln: up to 250 looks 20 ms
    // apart, about 5 seconds. Anything there that isn't a reparse point gives false at once.
    for (int i = 0; i < 250; i++) {
        DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        }
        Sleep(20);
    }
    return false;
}
