/*
 * Moves a finished file over its target, trying again while the move fails for a passing reason. A
 * normal run uses MoveFileExW; an elevated one first refuses paths that lead through reparse
 * points below the game folder, then checks and renames the source through one and the same
 * handle. Results are Windows error codes, with ERROR_CANT_RESOLVE_FILENAME standing for a
 * refusal.
 */
#include "update/PlaceFile.h"

#include <string>
#include <vector>

#include "update/FilePaths.h"
#include "update/WriteFailure.h"

// Whether a folder between gameDir and the file named by path is a
// reparse point (a junction or a link); the game folder itself may be one.
bool passesThroughReparsePoint(const wchar_t* gameDir, const wchar_t* path) {
    std::wstring folder = shownPath(gameDir);
    std::wstring full = shownPath(path);
    size_t start = folder.size() + 1;
    // The separator test keeps C:\game\x from counting as inside C:\g. The comparison ignores
    // case.
    if (full.size() <= start || full[folder.size()] != L'\\' ||
        CompareStringOrdinal(full.c_str(), (int)folder.size(), folder.c_str(), (int)folder.size(),
                             TRUE) != CSTR_EQUAL) {
        return false;
    }
    // For C:\g and C:\g\a\b.txt the search starts at 5 and finds the slash at 6, so C:\g\a is
    // tested; the last part, the file itself, is not.
    for (size_t slash = full.find(L'\\', start); slash != std::wstring::npos;
         slash = full.find(L'\\', slash + 1)) {
        DWORD attributes = GetFileAttributesW(systemPath(full.substr(0, slash)).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return true;
        }
    }
    return false;
}

// Adds the file itself to the folder check. A file that does not exist is no reason to refuse.
bool refusedWhenElevated(const wchar_t* gameDir, const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return passesThroughReparsePoint(gameDir, path) ||
           (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT));
}

// Renaming by handle needs DELETE access. The reparse flag opens a link itself instead of its
// target, so that the attribute check can see it, and sharing only reads keeps others from opening
// the file to write or rename it meanwhile.
static HANDLE openForRename(const wchar_t* path, DWORD extraAccess) {
    return CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | extraAccess,
                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Renames the file that from names, itself never a link, through the
// handle that was checked, and flushes the move through the same handle
// where writing is allowed (a running executable only renames).
static DWORD renameThroughHandle(const wchar_t* from, const wchar_t* to) {
    bool writable = true;
    HANDLE file = openForRename(from, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) {
        writable = false;
        file = openForRename(from, 0);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    BY_HANDLE_FILE_INFORMATION about = {};
    if (!GetFileInformationByHandle(file, &about)) {
        // Taken before CloseHandle, which may replace the last error.
        DWORD error = GetLastError();
        CloseHandle(file);
        return error;
    }
    if (about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    size_t nameBytes = wcslen(to) * sizeof(wchar_t);
    // FileNameLength counts bytes without the terminator: a target of 4 characters gives 8. The
    // structure already holds one character, and the zero-filled buffer leaves the name
    // terminated.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    FILE_RENAME_INFO* rename = (FILE_RENAME_INFO*)buffer.data();
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = (DWORD)nameBytes;
    memcpy(rename->FileName, to, nameBytes);
    DWORD error = SetFileInformationByHandle(file, FileRenameInfo, rename, (DWORD)buffer.size())
                      ? ERROR_SUCCESS
                      : GetLastError();
    // FlushFileBuffers needs a handle with write access.
    if (error == ERROR_SUCCESS && writable) {
        FlushFileBuffers(file);
    }
    CloseHandle(file);
    return error;
}

static DWORD moveOnce(const wchar_t* from, const wchar_t* to, bool elevated) {
    if (elevated) {
        return renameThroughHandle(from, to);
    }
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : GetLastError();
}

DWORD moveIntoPlace(const wchar_t* from, const wchar_t* to, const wchar_t* gameDir,
                    bool elevated) {
    if (elevated && (passesThroughReparsePoint(gameDir, from) ||
                     passesThroughReparsePoint(gameDir, to))) {
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    // At most 20 tries with 250 ms between them, so about 4.75 seconds of waiting. A refusal, or
    // an error that moveCallsForRights picks out, ends it at once, since waiting is only for
    // errors that may pass.
    for (int tries = 1;; tries++) {
        DWORD error = moveOnce(from, to, elevated);
        if (error == ERROR_SUCCESS || error == ERROR_CANT_RESOLVE_FILENAME) {
            return error;
        }
        if (tries == 20 || moveCallsForRights(to, error)) {
            return error;
        }
        Sleep(250);
    }
}
