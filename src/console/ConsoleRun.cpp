#include "console/ConsoleRun.h"

#include <windows.h>
#include <process.h>

#include <memory>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"
#include "app/WindowRun.h"
#include "console/ConsoleArgs.h"
#include "console/ConsoleOutput.h"
#include "console/ConsoleProgress.h"
#include "console/ExitCodes.h"
#include "console/FileDifference.h"
#include "net/Http.h"
#include "net/TextHelpers.h"
#include "update/UpdateWorker.h"

namespace {

struct ConsoleJob {
    RunRequest request;
    RunOutcome outcome;
    ConsoleProgress* progress;
};

// Set once the run has returned; a console being closed waits for it.
HANDLE runEnded = nullptr;
// The run's token, which Ctrl+C and the console's close cancel.
std::shared_ptr<CancelToken> consoleCancel;

unsigned __stdcall consoleRunThread(void* context) {
    ConsoleJob* job = (ConsoleJob*)context;
    {
        // One session for every request of the run, as the window's run has.
        HttpSessionHold http;
        RunContext run = launcherRun(http.session, consoleCancel);
        run.progress = &job->progress->progress;
        job->outcome = runUpdate(run, job->request);
    }
    SetEvent(runEnded);
    return 0;
}

// Ctrl+C and Ctrl+Break stop the run as the window's close does: the
// partial files stay for the next run. Closing the console ends the
// process once this returns, so the run gets a moment to let go first.
BOOL WINAPI onConsoleEvent(DWORD event) {
    cancelRun(consoleCancel.get());
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        WaitForSingleObject(runEnded, 4000);
    }
    return TRUE;
}

// The game folder's full path without a trailing backslash, in gameDir.
bool setGameFolder(const std::wstring& folder) {
    std::wstring full(launcherPathCapacity, L'\0');
    DWORD length = GetFullPathNameW(folder.c_str(), launcherPathCapacity, &full[0], nullptr);
    if (length == 0 || length >= launcherPathCapacity) {
        return false;
    }
    full.resize(length);
    while (!full.empty() && full.back() == L'\\') {
        full.pop_back();
    }
    DWORD attributes = GetFileAttributesW((full + L"\\").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    copyWide(launcher.gameDir, launcherPathCapacity, full.c_str());
    return true;
}

// "velmora-update: <meaning> (exit N)" on the error stream; returns code.
int closingLine(ExitCode code) {
    wchar_t line[160];
    formatWide(line, 160, L"velmora-update: %ls (exit %d)", exitCodeMeaning(code), (int)code);
    printErrorLine(line);
    return code;
}

// --verify-only: every listed file that differs, then how many.
int reportDifferences(const std::vector<ManifestEntry>& entries) {
    int differing = 0;
    for (const ManifestEntry& entry : entries) {
        FileDifference difference = fileDifference(entry);
        if (difference != FileMatches) {
            differing++;
            printLine(std::wstring(fileDifferenceWord(difference)) + L": " + entry.path);
        }
    }
    wchar_t summary[96];
    formatWide(summary, 96, L"%d of %d listed files differ from the manifest", differing,
               (int)entries.size());
    printLine(summary);
    return differing > 0 ? closingLine(ExitDiffers) : ExitOk;
}

}  // namespace

int runConsole(int argc, const wchar_t* const* argv) {
    ConsoleArgs args = parseConsoleArgs(argc, argv);
    if (args.verdict == ArgsHelp) {
        printText(consoleUsage(), false);
        return ExitOk;
    }
    if (args.verdict == ArgsBad) {
        printErrorLine(L"velmora-update: " + args.problem);
        printText(consoleUsage(), true);
        return ExitUsage;
    }

    initStateLock();
    resetLauncherState();
    GetModuleFileNameW(nullptr, launcher.selfPath, launcherPathCapacity);
    launcher.selfPath[launcherPathCapacity - 1] = 0;
    useLongPathName(launcher.selfPath);
    splitSelfPath(launcher.selfPath, launcher.gameDir, launcher.selfName);
    // Nothing in the folder is this program's running self: the launcher's
    // executable is updated like any game file and nothing restarts.
    launcher.selfName[0] = 0;
    if (!args.folder.empty() && !setGameFolder(args.folder)) {
        printErrorLine(L"velmora-update: not a folder: " + args.folder);
        return closingLine(ExitBadFolder);
    }
    // A launcher and this program in one folder would write the same
    // partial files and the same state cache.
    if (!claimGameFolder(launcher.gameDir)) {
        if (!gameFolderOpens(launcher.gameDir)) {
            // The window's words, and the code of a folder that will not do.
            wchar_t text[1024];
            formatText(text, 1024, TextFolderUnopenable, launcher.gameDir);
            printErrorLine(text);
            return closingLine(ExitBadFolder);
        }
        printErrorLine(launcher.gameDir);
        return closingLine(ExitFolderBusy);
    }
    readBaseUrl(launcher.gameDir, launcher.baseUrl);
    launcher.mirrorCount = readMirrors(launcher.gameDir, launcher.mirrors);
    launcher.maxDownloadRate = readMaxDownloadRate(launcher.gameDir);

    consoleCancel = std::make_shared<CancelToken>();
    runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::vector<ManifestEntry> checked;
    ConsoleProgress progress;
    startConsoleProgress(&progress);
    ConsoleJob job = {};
    job.progress = &progress;
    job.request.kind = args.verifyOnly ? CheckOnlyRun : args.repair ? RepairRun : OrdinaryRun;
    job.request.checked = &checked;
    job.outcome.result = RunStopped;

    uintptr_t thread = runEnded ? _beginthreadex(nullptr, 0, consoleRunThread, &job, 0, nullptr)
                                : 0;
    if (!thread) {
        // No thread to be had: the run goes on here, without progress lines.
        consoleRunThread(&job);
    } else {
        while (WaitForSingleObject((HANDLE)thread, 1000) == WAIT_TIMEOUT) {
            printProgressIfMoved(&progress);
        }
        CloseHandle((HANDLE)thread);
    }

    RunResult result = job.outcome.result;
    // A stop that cut a request short may have ended the run as a failure.
    if (result == RunStopped || runCancelled(consoleCancel.get())) {
        return closingLine(ExitStopped);
    }
    if (args.verifyOnly && (result == RunUpToDate || result == RunDiffers)) {
        return reportDifferences(checked);
    }
    ExitCode code = exitCodeFor(result);
    if (code == ExitOk) {
        printLine(consoleStatus(&progress));
        return code;
    }
    printErrorLine(consoleStatus(&progress));
    if (job.outcome.systemError != 0) {
        wchar_t detail[64];
        formatWide(detail, 64, L"(system error %lu)", job.outcome.systemError);
        printErrorLine(detail);
    }
    return closingLine(code);
}
