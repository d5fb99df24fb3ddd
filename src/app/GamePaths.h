// Game-folder file names in the game folder that start-up found.
#pragma once

#include <string>

#include "update/FilePaths.h"

// gameFilePath of the launcher's own game folder.
std::wstring gameFilePath(const std::wstring& relative);
