/*
 * Guards the run's tally with its lock and passes figures, status lines and file starts to the
 * callbacks of the run's progress. A missing progress or callback turns that report into a no-op.
 */
#include "update/RunTally.h"

#include "update/RunContext.h"

TallyHold::TallyHold(const RunContext& run) : tally(run.tally) {
    AcquireSRWLockExclusive(&tally.lock);
}

TallyHold::~TallyHold() {
    ReleaseSRWLockExclusive(&tally.lock);
}

// Takes no lock itself: the caller already holds it, and one thread acquiring an SRWLOCK twice
// deadlocks. The callback runs under that lock too, so it must not open a TallyHold.
void reportFigures(const RunContext& run, ProgressWake wake) {
    if (!run.progress || !run.progress->figures) {
        return;
    }
    const RunTally& t = run.tally;
    ProgressFigures figures = {t.file,           t.fileBytesDone,   t.fileBytesTotal,
                               t.totalBytesDone, t.totalBytesTotal, t.downloadRate,
                               t.downloadBytesLeft};
    run.progress->figures(run.progress->context, figures, wake);
}

void reportStatus(const RunContext& run, RunStatus status, int number, int count,
                  const wchar_t* text) {
    if (!run.progress || !run.progress->status) {
        return;
    }
    // A null text goes out as an empty string.
    StatusLine line = {status, number, count, text ? text : L""};
    run.progress->status(run.progress->context, line);
}

void reportFileStarted(const RunContext& run, int number, int count, const wchar_t* path) {
    if (run.progress && run.progress->fileStarted) {
        run.progress->fileStarted(run.progress->context, number, count, path);
    }
}
