/*
 * Tells how a file that the check pass marked differs from its manifest entry, using only its
 * attributes and size, and gives the word for it.
 */
#include "console/FileDifference.h"

#include <windows.h>

#include "app/GamePaths.h"

FileDifference fileDifference(const ManifestEntry& entry) {
    if (!entry.needsUpdate) {
        return FileMatches;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::wstring path = gameFilePath(entry.path);
    // A directory at the path counts as missing, as does a failed query.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileMissing;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    uint64_t size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    // The contents are not read again: with the size equal, the mark itself implies the digest.
    return size == entry.size ? FileWrongDigest : FileWrongSize;
}

const wchar_t* fileDifferenceWord(FileDifference difference) {
    switch (difference) {
    case FileMatches:
        return L"";
    case FileMissing:
        return L"missing";
    case FileWrongSize:
        return L"wrong size";
    case FileWrongDigest:
        return L"wrong digest";
    }
    return L"";
}
