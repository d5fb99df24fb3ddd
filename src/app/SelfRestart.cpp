#include "app/SelfRestart.h"

#include <windows.h>

#include <string>

#include "app/LauncherState.h"
#include "app/SingleInstance.h"
#include "update/FilePaths.h"
#include "update/RunReports.h"
#include "update/SelfUpdate.h"

void applySelfUpdate(const RunContext& run) {
    if (!swapInSelfUpdate(run)) {
        return;
    }
    std::wstring self = systemPath(run.launcherPath);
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
