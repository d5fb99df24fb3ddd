#include "update/SelfUpdate.h"

#include <windows.h>

#include "app/LauncherState.h"
#include "app/Texts.h"
#include "app/SingleInstance.h"
#include "net/TextHelpers.h"

void applySelfUpdate() {
    wchar_t partial[520];
    wchar_t backup[520];
    formatWide(partial, 520, L"%ls.tarndl", launcher.selfPath);
    formatWide(backup, 520, L"%ls.old", launcher.selfPath);

    DeleteFileW(backup);
    if (!MoveFileExW(launcher.selfPath, backup, MOVEFILE_REPLACE_EXISTING)) {
        setStatusText(1, TextSelfUpdateFailed);
        return;
    }
    if (!MoveFileExW(partial, launcher.selfPath, MOVEFILE_REPLACE_EXISTING)) {
        // Put the old executable back so that one always answers to the
        // launcher's name.
        MoveFileExW(backup, launcher.selfPath, MOVEFILE_REPLACE_EXISTING);
        setStatusText(1, TextSelfUpdateFailed);
        return;
    }
    setStatusText(0, TextRestarting);
    storePhase(Restarting);

    // The new launcher must find the game folder free; this one only
    // closes from here on.
    releaseGameFolder();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(launcher.selfPath, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                        launcher.gameDir, &startup, &process)) {
        // This window stays open, so it keeps the folder.
        claimGameFolder(launcher.gameDir);
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A null window would turn the post into a thread message.
    if (launcher.mainWindow) {
        PostMessageW(launcher.mainWindow, WM_CLOSE, 0, 0);
    }
}
