/*
 * Keeps one version number in two places, reads the higher and raises each place separately, so
 * losing either one does not lower the result.
 */
#include "update/KeptFloor.h"

#include <string>

#include "update/FilePaths.h"
#include "update/VersionFloor.h"

const wchar_t* const folderFloorName = L"velmora.floor";

static bool loadFolderFloor(const wchar_t* gameDir, long* floor) {
    bool missing = false;
    return readVersionFloorFile(gameFilePath(gameDir, folderFloorName).c_str(), floor, &missing);
}

bool loadKeptFloor(const wchar_t* gameDir, long* floor) {
    long profile = 0;
    long folder = 0;
    bool inProfile = loadVersionFloor(gameDir, &profile);
    bool inFolder = loadFolderFloor(gameDir, &folder);
    // One readable place is enough: profile 5 and folder 7 give 7, profile 5 alone gives 5.
    if (!inProfile && !inFolder) {
        return false;
    }
    *floor = !inFolder || (inProfile && profile > folder) ? profile : folder;
    return true;
}

void keepVersion(const wchar_t* gameDir, long version) {
    raiseVersionFloor(gameDir, version);
    long folder = 0;
    // An unreadable folder floor is written anew, a higher one left alone.
    if (loadFolderFloor(gameDir, &folder) && folder >= version) {
        return;
    }
    writeVersionFloorFile(gameFilePath(gameDir, folderFloorName).c_str(), version);
}
