#include "update/SelfUpdate.h"

#include <windows.h>

#include "app/LauncherState.h"
#include "app/SingleInstance.h"
#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "update/FilePaths.h"
#include "update/PlaceFile.h"
#include "update/RunContext.h"

DWORD (*selfUpdateMove)(const wchar_t* from, const wchar_t* to,
                        const wchar_t* gameDir, bool elevated) = moveIntoPlace;

void applySelfUpdate(const RunContext& run) {
    std::wstring self = systemPath(run.launcherPath);
    std::wstring partial = systemPath(std::wstring(run.launcherPath) + partialSuffixW);
    std::wstring backup = systemPath(std::wstring(run.launcherPath) + L".old");

    DeleteFileW(backup.c_str());
    if (selfUpdateMove(self.c_str(), backup.c_str(), run.gameDir, run.elevated) !=
        ERROR_SUCCESS) {
        reportStatus(run, StatusSelfUpdateFailed);
        return;
    }
    if (selfUpdateMove(partial.c_str(), self.c_str(), run.gameDir, run.elevated) !=
        ERROR_SUCCESS) {
        // Put the old executable back so that one always answers to the
        // launcher's name; a copy when the backup will not move.
        if (selfUpdateMove(backup.c_str(), self.c_str(), run.gameDir, run.elevated) !=
            ERROR_SUCCESS) {
            CopyFileW(backup.c_str(), self.c_str(), TRUE);
        }
        reportStatus(run, StatusSelfUpdateFailed);
        return;
    }
    reportStatus(run, StatusRestarting);
    storePhase(Restarting);

    // The new launcher must find the game folder free; this one only
    // closes from here on.
    releaseGameFolder();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // A working folder takes MAX_PATH - 2 characters at most; the launcher
    // names every file by its full path, so a deeper one may go unset.
    const wchar_t* folder = wcslen(run.gameDir) <= MAX_PATH - 2 ? run.gameDir : nullptr;
    if (!CreateProcessW(self.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &process)) {
        // This window stays open, so it keeps the folder.
        claimGameFolder(run.gameDir);
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A null window would turn the post into a thread message.
    if (launcher.mainWindow) {
        PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
    }
}
