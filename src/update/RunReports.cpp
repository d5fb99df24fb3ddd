/*
 * Passes a run's events and figures to the callbacks of its front-end. Each report function does
 * nothing when there is no RunProgress or its callback is null, so the passes can report without
 * checking. The figures are read from the run's tally without taking its lock here; a caller that
 * shares the tally with other threads holds a TallyHold around the change and the report, which
 * also keeps reports in order.
 */
#include "update/RunReports.h"

TallyHold::TallyHold(const RunContext& run) : tally(run.tally) {
    // An SRW lock is not recursive: a thread that already has a TallyHold on this run would block
    // forever on a second one.
    AcquireSRWLockExclusive(&tally.lock);
}

TallyHold::~TallyHold() {
    ReleaseSRWLockExclusive(&tally.lock);
}

static ProgressFigures tallyFigures(const RunTally& t) {
    return {t.file,           t.fileBytesDone,   t.fileBytesTotal,   t.totalBytesDone,
            t.totalBytesTotal, t.downloadRate,   t.downloadBytesLeft};
}

void reportFigures(const RunContext& run, ProgressWake wake) {
    if (!run.progress || !run.progress->figures) {
        return;
    }
    run.progress->figures(run.progress->context, tallyFigures(run.tally), wake);
}

void reportStatusWithFigures(const RunContext& run, RunStatus status, int number, int count,
                             const wchar_t* text) {
    if (!run.progress || !run.progress->status) {
        return;
    }
    ProgressFigures figures = tallyFigures(run.tally);
    // The line points to figures on this stack frame, so the callback must copy what it wants to
    // keep. A null text becomes "", which spares the front-end a check.
    StatusLine line = {status, number, count, text ? text : L"", nullptr, &figures};
    run.progress->status(run.progress->context, line);
}

void reportStatus(const RunContext& run, RunStatus status, int number, int count,
                  const wchar_t* text) {
    if (!run.progress || !run.progress->status) {
        return;
    }
    StatusLine line = {status, number, count, text ? text : L"", nullptr, nullptr};
    run.progress->status(run.progress->context, line);
}

void reportFailure(const RunContext& run, const RunOutcome& failure) {
    if (!run.progress || !run.progress->status) {
        return;
    }
    // The failure is passed by pointer and has to stay alive only until the callback returns.
    StatusLine line = {StatusFailure, 0, 0, L"", &failure, nullptr};
    run.progress->status(run.progress->context, line);
}

void reportFileStarted(const RunContext& run, int number, int count, const wchar_t* path) {
    if (run.progress && run.progress->fileStarted) {
        run.progress->fileStarted(run.progress->context, number, count, path);
    }
}

void reportManifestVersion(const RunContext& run, long version) {
    if (run.progress && run.progress->manifestVersion) {
        run.progress->manifestVersion(run.progress->context, version);
    }
}
