/*
 * Connects a run's callbacks to the console. The run reports through a table of functions whose
 * context is the ConsoleProgress; file starts are printed at once, while figures and status are
 * stored under its lock. Whoever waits for the run then calls printProgressIfMoved and
 * consoleStatus, which read the stored values under the same lock. startConsoleProgress must come
 * first, since it fills the table and initializes the lock.
 */
#include "console/ConsoleProgress.h"

#include "app/LauncherState.h"
#include "app/ServerTexts.h"
#include "app/StatusText.h"
#include "console/ConsoleOutput.h"
#include "console/ProgressLine.h"

namespace {

struct ConsoleHold {
    explicit ConsoleHold(ConsoleProgress* console) : lock(&console->lock) {
        AcquireSRWLockExclusive(lock);
    }
    ~ConsoleHold() { ReleaseSRWLockExclusive(lock); }
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;
    SRWLOCK* lock;
};

void printFileStarted(void*, int number, int count, const wchar_t* path) {
    printLine(fileStartedLine(number, count, path));
}

void keepFigures(void* context, const ProgressFigures& figures, ProgressWake) {
    ConsoleProgress* console = (ConsoleProgress*)context;
    ConsoleHold hold(console);
    console->done = figures.totalBytesDone;
    console->total = figures.totalBytesTotal;
    console->rate = figures.downloadRate;
}

void keepStatus(void* context, const StatusLine& line) {
    wchar_t text[600];
    int isError = 0;
    wchar_t versionName[120];
    {
        // The name is copied and the state lock released before the console's lock is taken, so
        // this callback never holds both and imposes no order between them.
        StateLockHold hold;
        wcscpy(versionName, launcher.versionName);
    }
    formatStatusLine(namedVersionStatus(line, versionName), text, 600, &isError);
    ConsoleProgress* console = (ConsoleProgress*)context;
    ConsoleHold hold(console);
    console->status = text;
    // A status line may come without figures; the last ones kept then stay in place.
    if (line.figures) {
        console->done = line.figures->totalBytesDone;
        console->total = line.figures->totalBytesTotal;
        console->rate = line.figures->downloadRate;
    }
}

// The exit code and the status line say how the run ended.
void noteFinished(void*, const RunOutcome&) {}

// The closing sentence names the version when the manifest has no name.
void keepManifestVersion(void*, long version) {
    storeManifestVersion(version);
}

// The console says its lines in the server's words too.
void takeServerText(void*, ServerText which, const char* text) {
    takeInServerText(which, text);
}

}  // namespace

void startConsoleProgress(ConsoleProgress* console) {
    // The entries go by position, so they must follow the order of RunProgress's members.
    console->progress = {printFileStarted, keepFigures, keepStatus,     noteFinished,
                         console,          keepManifestVersion, nullptr, takeServerText};
    InitializeSRWLock(&console->lock);
    console->done = 0;
    console->total = 0;
    console->rate = 0;
    console->status.clear();
    console->printedDone = 0;
    console->printedTotal = 0;
    console->printed = false;
}

void printProgressIfMoved(ConsoleProgress* console) {
    uint64_t done, total, rate;
    {
        // The three figures are copied together so that they belong to one report, and the
        // printing happens after the release, so a slow console does not hold up the run's
        // callbacks.
        ConsoleHold hold(console);
        done = console->done;
        total = console->total;
        rate = console->rate;
    }
    // After "50 of 200" was printed, another call with 50 and 200 prints nothing, even if the rate
    // changed; 60 of 200 prints again. A total of 0 prints nothing.
    if (total == 0 ||
        (console->printed && done == console->printedDone && total == console->printedTotal)) {
        return;
    }
    // These fields are used outside the lock, so one thread must do all the progress printing.
    console->printedDone = done;
    console->printedTotal = total;
    console->printed = true;
    printLine(progressLine(done, total, rate));
}

std::wstring consoleStatus(ConsoleProgress* console) {
    ConsoleHold hold(console);
    return console->status;
}
