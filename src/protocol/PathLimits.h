// How long the paths of a game folder may be: one rule for the launcher and
// the publisher. Plain C++, no platform headers.
#pragma once

#include <stddef.h>

// A manifest path in UTF-16 units. Deep plugin folders fit; so does the
// 1025-byte URL path that a download may spend on it (an ASCII path of
// 1024 characters encodes to 1024 bytes).
const size_t maxManifestPathChars = 1024;

// A full path the launcher forms in the game folder, "\\?\" prefix
// excluded. Windows takes 32,767 characters with that prefix, which
// "\\?\UNC\" lengthens and the system may expand further: a round margin
// below it.
const size_t maxFullPathChars = 32000;

// Capacity of the launcher's own path, its folder and its file name,
// terminator included: all the module file name can be.
const size_t launcherPathCapacity = 32768;
