/*
 * Replaces a file by writing a temporary one beside it and renaming that over the old one.
 */
#include "update/ReplaceFile.h"

#include <windows.h>

#include "net/TextHelpers.h"

static bool writeWhole(const wchar_t* path, const char* text, size_t size) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure. The flush comes before the rename, so the final name is
    // not given to data still waiting in the cache.
    bool ok = WriteFile(file, text, (DWORD)size, &written, nullptr) && written == size &&
              FlushFileBuffers(file);
    // The file was opened without sharing, so it must be closed before it can be moved.
    CloseHandle(file);
    return ok;
}

bool replaceFileSafely(const wchar_t* path, const char* text, size_t size) {
    wchar_t tempPath[270];
    if (size > 0xFFFFFFFFu || formatWide(tempPath, 270, L"%ls.tmp", path) >= 270) {
        return false;
    }
    if (!writeWhole(tempPath, text, size) ||
        !MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempPath);
        return false;
    }
    return true;
}
