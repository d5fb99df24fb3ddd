// The highest manifest version that a run of a launcher with keys completed
// to, one per game folder beside its state cache, so that a replayed older
// signed manifest cannot take the game back to a version with known holes.
#pragma once

#include <windows.h>

#include "update/VersionFloorText.h"

// gameDir's floor file beside its state cache (260 characters); false when
// the cache has no usable place.
bool versionFloorPath(const wchar_t* gameDir, wchar_t* path);

// False when gameDir has no floor: no file (and no shared one of the older
// layout that belongs to it), or one that cannot be read.
bool loadVersionFloor(const wchar_t* gameDir, long* floor);

// Makes `version` the floor unless the floor is that high already. Written
// under a temporary name, flushed to the disk and moved over the old file,
// so a crash leaves the old floor or the new one.
void raiseVersionFloor(const wchar_t* gameDir, long version);

// One floor file at path: read (missing: it is not there), and written
// under path + ".tmp", flushed and moved over the old one.
bool readVersionFloorFile(const wchar_t* path, long* floor, bool* missing);
void writeVersionFloorFile(const wchar_t* path, long version);
