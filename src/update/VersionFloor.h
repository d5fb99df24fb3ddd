// The highest manifest version that a run of a launcher with keys completed
// to, in "Velmora.ver" beside the state cache, so that a replayed older
// signed manifest cannot take the game back to a version with known holes.
#pragma once

#include <windows.h>

// "Velmora.ver" in the state cache's folder (260 characters); false when
// the cache has no usable place.
bool versionFloorPath(wchar_t* path);

// False when there is no floor: no file, or one that cannot be read.
bool loadVersionFloor(long* floor);

// Makes `version` the floor unless the floor is that high already. Written
// under a temporary name, flushed to the disk and moved over the old file,
// so a crash leaves the old floor or the new one.
void raiseVersionFloor(long version);

// The floor file's text for a version, and the version from such a text.
int formatVersionFloor(long version, char* text);
bool parseVersionFloor(const char* text, size_t size, long* version);
