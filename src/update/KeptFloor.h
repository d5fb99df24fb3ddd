// The version floor as launchers with keys apply it: kept in the player's
// profile (VersionFloor) and in the game folder itself, so that another
// account, an administrator's elevated run or a fresh profile still finds
// it; the higher of the two counts.
#pragma once

// The game folder's floor file. A fixed name, like the launcher's other
// files there: a launcher that was renamed still finds it, and the path
// rules keep any manifest from listing it.
extern const wchar_t* const folderFloorName;

// False when neither place has a readable floor.
bool loadKeptFloor(const wchar_t* gameDir, long* floor);

// Raises both places to version where they are lower (a place that cannot
// be written keeps what it had: the other still counts).
void keepVersion(const wchar_t* gameDir, long version);
