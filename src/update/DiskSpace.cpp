/*
 * Does the byte arithmetic for disk room; both checks ask for free space through a replaceable
 * function pointer and add with saturation.
 */
#include "update/DiskSpace.h"

#include <windows.h>

#include "update/FilePaths.h"

uint64_t bytesStillToCome(uint64_t listedSize, uint64_t partialSize) {
    // Of 100 listed bytes, a partial of 30 leaves 70, and one of 120 leaves 100.
    return partialSize > listedSize ? listedSize : listedSize - partialSize;
}

uint64_t addBytes(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

static bool driveFreeSpace(const wchar_t* folder, uint64_t* freeBytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(systemPath(folder).c_str(), &available, nullptr, nullptr)) {
        return false;
    }
    *freeBytes = available.QuadPart;
    return true;
}

bool (*freeSpaceSource)(const wchar_t* folder, uint64_t* freeBytes) = driveFreeSpace;

bool driveHasRoom(const wchar_t* folder, uint64_t rest, uint64_t laterBytes, uint64_t* shortfall) {
    uint64_t freeBytes;
    // Only rest decides; laterBytes just enlarges the report. With 50 free, rest 80 and laterBytes
    // 40, the shortfall is 70.
    if (!freeSpaceSource(folder, &freeBytes) || freeBytes >= rest) {
        return true;
    }
    *shortfall = addBytes(rest, laterBytes) - freeBytes;
    return false;
}

uint64_t driveFullShortfall(const wchar_t* folder, uint64_t rest, uint64_t laterBytes) {
    uint64_t needed = addBytes(rest, laterBytes);
    // Stays 0 if the query fails, so everything needed is reported.
    uint64_t freeBytes = 0;
    freeSpaceSource(folder, &freeBytes);
    return needed > freeBytes ? needed - freeBytes : rest;
}
