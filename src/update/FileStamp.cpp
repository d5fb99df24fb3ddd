/*
 * Reads a file's size and last-write time by path or through an open handle, joining the halves
 * alike so that the two kinds of stamp compare, and copies a stamp into a manifest entry.
 */
#include "update/FileStamp.h"

#include <windows.h>

#include "update/Manifest.h"

bool readFileStamp(const wchar_t* path, FileStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return false;
    }
    // The cast comes before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    stamp->size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    stamp->lastWriteTime = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool readHandleStamp(void* file, FileStamp* stamp) {
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle((HANDLE)file, &about)) {
        return false;
    }
    stamp->size = ((uint64_t)about.nFileSizeHigh << 32) | about.nFileSizeLow;
    stamp->lastWriteTime = ((uint64_t)about.ftLastWriteTime.dwHighDateTime << 32) |
                           about.ftLastWriteTime.dwLowDateTime;
    return true;
}

void stampEntry(ManifestEntry* entry, const FileStamp& stamp) {
    entry->checkedSize = stamp.size;
    entry->checkedTime = stamp.lastWriteTime;
}
