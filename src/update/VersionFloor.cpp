#include "update/VersionFloor.h"

#include <wchar.h>

#include <string>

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

bool versionFloorPath(const wchar_t* gameDir, wchar_t* path) {
    return stateFilePath(gameDir, L"ver", path);
}

bool readVersionFloorFile(const wchar_t* path, long* floor, bool* missing) {
    FileHandle file;
    file.handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    *missing = false;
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

void writeVersionFloorFile(const wchar_t* path, long version) {
    std::wstring temp = std::wstring(path) + L".tmp";
    const wchar_t* tempPath = temp.c_str();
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

// A folder without a floor of its own takes the shared floor of the older
// layout once, and only where the shared cache shows that its run wrote
// last: every raise came right after that run's cache write, so the floor
// is at most the version that folder reached and cannot refuse its updates.
// Any other folder starts without a floor, which only leaves its first run
// unguarded, rather than one refused for good.
static bool adoptLegacyFloor(const wchar_t* gameDir, const wchar_t* path, long* floor) {
    wchar_t legacyPath[260];
    bool missing = false;
    if (!legacyStateFilePath(L"ver", legacyPath) || !readVersionFloorFile(legacyPath, floor, &missing) ||
        !legacyStateBelongsTo(gameDir)) {
        return false;
    }
    writeVersionFloorFile(path, *floor);
    return true;
}

bool loadVersionFloor(const wchar_t* gameDir, long* floor) {
    wchar_t path[260];
    if (!versionFloorPath(gameDir, path)) {
        return false;
    }
    bool missing = false;
    if (readVersionFloorFile(path, floor, &missing)) {
        return true;
    }
    return missing && adoptLegacyFloor(gameDir, path, floor);
}

void raiseVersionFloor(const wchar_t* gameDir, long version) {
    long floor = 0;
    if (loadVersionFloor(gameDir, &floor) && floor >= version) {
        return;
    }
    wchar_t path[260];
    if (!versionFloorPath(gameDir, path)) {
        return;
    }
    writeVersionFloorFile(path, version);
}
