#include "app/SelfRestart.h"

#include <windows.h>

#include <string>

#include "app/Elevation.h"
#include "app/LauncherState.h"
#include "app/SingleInstance.h"
#include "update/FilePaths.h"
#include "update/RunReports.h"
#include "update/SelfUpdate.h"

// How long the new launcher has to take the folder over. One published
// from older code knows no hand-over: it finds the folder taken and ends,
// or, should it hang, this one closes after the wait all the same.
static const DWORD restartHandOverMs = 15000;

// The process of the launcher at self, with argument (may be null), or null.
static HANDLE startLauncher(const std::wstring& self, const RunContext& run,
                            const wchar_t* argument) {
    std::wstring command = L"\"" + self + L"\"";
    if (argument) {
        command += L" ";
        command += argument;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // A working folder takes MAX_PATH - 2 characters at most; the launcher
    // names every file by its full path, so a deeper one may go unset.
    const wchar_t* folder = wcslen(run.gameDir) <= MAX_PATH - 2 ? run.gameDir : nullptr;
    if (!CreateProcessW(self.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

void applySelfUpdate(const RunContext& run) {
    if (!swapInSelfUpdate(run)) {
        return;
    }
    std::wstring self = systemPath(run.launcherPath);
    reportStatus(run, StatusRestarting);
    storePhase(Restarting);

    // The folder stays taken until the new launcher holds it, so that a
    // launcher started meanwhile runs beside neither; launchers before the
    // hand-over never read their command line, so the argument harms none.
    HANDLE offer = offerGameFolder(run.gameDir);
    if (!offer) {
        releaseGameFolder();
    }
    HANDLE process = startLauncher(self, run, takeOverArgument);
    if (!process) {
        // This window stays open, so it keeps the folder.
        if (offer) {
            CloseHandle(offer);
        } else {
            claimGameFolder(run.gameDir);
        }
        return;
    }
    bool taken = handOverGameFolder(offer, process, restartHandOverMs);
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    if (offer && !taken && ended) {
        // Older code found the folder taken and ended: now it is free.
        HANDLE again = startLauncher(self, run, nullptr);
        if (!again) {
            claimGameFolder(run.gameDir);
            return;
        }
        CloseHandle(again);
    }
    // A null window would turn the post into a thread message.
    if (launcher.mainWindow) {
        PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
    }
}
