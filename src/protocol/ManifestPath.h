// Which manifest paths may name a game file: the one rule set of the
// launcher's manifest parser and the publisher. Plain C++, no platform
// headers, so the publisher builds it on any system.
#pragma once

#include <string>

// Why the launcher must not write the file a manifest path names, or null
// when the path is acceptable. path is UTF-8 with "/" between names (the
// launcher turns "\" into "/" first). launcherName is the launcher's own
// file name, whose backup "<name>.old" lives in the game folder.
//
// Refused: an empty path, invalid UTF-8, control characters, "..", ":",
// a rooted path, any of <>"|?*, an empty name, a name ending in a dot or a
// space, a Windows device name, and the launcher's own work files in the
// game folder (partial downloads anywhere; the state cache, its temporary
// file, old artwork files and the backup at the top).
const char* manifestPathProblem(const std::string& path, const std::string& launcherName);
