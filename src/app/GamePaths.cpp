/*
 * Resolves a relative name against the game folder in launcher.
 */
#include "app/GamePaths.h"

#include "app/LauncherState.h"

std::wstring gameFilePath(const std::wstring& relative) {
    return gameFilePath(launcher.gameDir, relative);
}
