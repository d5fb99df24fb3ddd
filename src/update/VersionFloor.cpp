#include "update/VersionFloor.h"

#include <limits.h>
#include <stdio.h>
#include <wchar.h>

#include "net/TextHelpers.h"
#include "update/StateCache.h"

namespace {

struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

}  // namespace

bool versionFloorPath(wchar_t* path) {
    wchar_t cachePath[260];
    path[0] = 0;
    if (!stateCachePath(cachePath)) {
        return false;
    }
    // The cache's folder leaves room for "\Velmora.dat.tmp", and so for
    // "\Velmora.ver.tmp".
    wchar_t* slash = wcsrchr(cachePath, L'\\');
    if (!slash) {
        return false;
    }
    *slash = 0;
    formatWide(path, 260, L"%ls\\Velmora.ver", cachePath);
    return true;
}

int formatVersionFloor(long version, char* text) {
    return formatNarrow(text, "%ld\n", version);
}

// Exactly what formatVersionFloor writes: an optional "-", digits without a
// leading zero (or the one digit 0), LF.
bool parseVersionFloor(const char* text, size_t size, long* version) {
    if (size < 2 || text[size - 1] != '\n') {
        return false;
    }
    size_t at = text[0] == '-' ? 1 : 0;
    size_t digits = size - 1 - at;
    if (digits == 0 || digits > 10 || (text[at] == '0' && (digits > 1 || at == 1))) {
        return false;
    }
    long long value = 0;
    for (size_t i = at; i < size - 1; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    value = at ? -value : value;
    if (value < LONG_MIN || value > LONG_MAX) {
        return false;
    }
    *version = (long)value;
    return true;
}

bool loadVersionFloor(long* floor) {
    wchar_t path[260];
    if (!versionFloorPath(path)) {
        return false;
    }
    FileHandle file;
    file.handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    char text[16];
    DWORD read = 0;
    if (!ReadFile(file.handle, text, sizeof(text), &read, nullptr)) {
        return false;
    }
    return parseVersionFloor(text, read, floor);
}

static bool writeWhole(const wchar_t* path, const char* text, DWORD size) {
    FileHandle file;
    file.handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.handle, text, size, &written, nullptr) && written == size &&
           FlushFileBuffers(file.handle);
}

void raiseVersionFloor(long version) {
    long floor = 0;
    if (loadVersionFloor(&floor) && floor >= version) {
        return;
    }
    wchar_t path[260];
    if (!versionFloorPath(path)) {
        return;
    }
    wchar_t tempPath[260];
    formatWide(tempPath, 260, L"%ls.tmp", path);
    char text[16];
    int size = formatVersionFloor(version, text);
    if (!writeWhole(tempPath, text, (DWORD)size)) {
        DeleteFileW(tempPath);
        return;
    }
    if (!MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempPath);
    }
}
