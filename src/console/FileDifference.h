// How a listed file that a check pass marked differs from the manifest.
#pragma once

#include "update/Manifest.h"

enum FileDifference {
    FileMatches,
    FileMissing,
    FileWrongSize,
    FileWrongDigest,
};

// What the game folder holds at the entry's path compared with its line:
// an entry the check pass left unmarked matches; a marked one is missing,
// of another size, or (the size being right) of another digest.
FileDifference fileDifference(const ManifestEntry& entry);

// "missing", "wrong size", "wrong digest" (empty for FileMatches).
const wchar_t* fileDifferenceWord(FileDifference difference);
