// Which manifest paths the launcher takes as they are. A path here is the
// manifest form: UTF-8 relative to the game folder, "/" between names.
#pragma once

#include <stddef.h>

#include <string>

// The launcher's file name in the published tree; its self-update entry.
const char* const launcherEntry = "Velmora.exe";

// Why the launcher would reject or misread the path, or "" when it is fine.
std::string pathProblem(const std::string& path);

// The path with every letter in upper case as Windows compares names (one
// UTF-16 unit to one, non-ASCII letters too): two paths with the same key
// name one file there.
std::string caseFoldedPath(const std::string& path);
