/*
 * Resolves a relative path against the run's own game folder.
 */
#include "update/RunContext.h"

#include "update/FilePaths.h"

std::wstring runFilePath(const RunContext& run, const std::wstring& relative) {
    return gameFilePath(run.gameDir, relative);
}
