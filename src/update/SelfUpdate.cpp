/*
 * Swaps the launcher's executable by two renames, the current one to .old and then the partial
 * file to the launcher's name. Windows lets a running executable be renamed but not overwritten,
 * so the old one must move away first.
 */
#include "update/SelfUpdate.h"

#include <windows.h>

#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "update/FilePaths.h"
#include "update/PlaceFile.h"
#include "update/RunReports.h"

DWORD (*selfUpdateMove)(const wchar_t* from, const wchar_t* to,
                        const wchar_t* gameDir, bool elevated) = moveIntoPlace;

bool swapInSelfUpdate(const RunContext& run) {
    std::wstring self = systemPath(run.launcherPath);
    std::wstring partial = systemPath(std::wstring(run.launcherPath) + partialSuffixW);
    std::wstring backup = systemPath(std::wstring(run.launcherPath) + L".old");

    DeleteFileW(backup.c_str());
    if (selfUpdateMove(self.c_str(), backup.c_str(), run.gameDir, run.elevated) !=
        ERROR_SUCCESS) {
        // Nothing to undo yet: the new executable has not been touched.
        reportStatus(run, StatusSelfUpdateFailed);
        return false;
    }
    if (selfUpdateMove(partial.c_str(), self.c_str(), run.gameDir, run.elevated) !=
        ERROR_SUCCESS) {
        // Put the old executable back so that one always answers to the
        // launcher's name; a copy when the backup will not move.
        if (selfUpdateMove(backup.c_str(), self.c_str(), run.gameDir, run.elevated) !=
            ERROR_SUCCESS) {
            // TRUE makes the copy fail if a file already has the launcher's name, so nothing there
            // is overwritten; the backup stays either way.
            CopyFileW(backup.c_str(), self.c_str(), TRUE);
        }
        reportStatus(run, StatusSelfUpdateFailed);
        return false;
    }
    return true;
}
