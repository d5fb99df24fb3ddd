// The run's own progress figures and the file row's holder, under a lock
// of their own: the engine's bookkeeping never waits for the window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "update/RunProgress.h"

struct RunContext;

struct RunTally {
    SRWLOCK lock;  // zero is an unlocked SRWLOCK: a zeroed tally is ready
    // The file row shows the file started most recently; with several in
    // progress at once only the one holding the row moves fileBytesDone.
    wchar_t file[400];
    unsigned fileRow;
    uint64_t fileBytesDone;
    uint64_t fileBytesTotal;
    uint64_t totalBytesDone;
    uint64_t totalBytesTotal;
    uint64_t downloadRate;
    uint64_t downloadBytesLeft;
};

// Scoped hold of the run's tally lock; it is not re-entered.
struct TallyHold {
    explicit TallyHold(const RunContext& run);
    ~TallyHold();
    TallyHold(const TallyHold&) = delete;
    TallyHold& operator=(const TallyHold&) = delete;
    RunTally& tally;
};

// Hands the figures to the run's progress; call with the tally held, so
// that reports come in the order of the changes.
void reportFigures(const RunContext& run, ProgressWake wake);

// The status line to the run's progress.
void reportStatus(const RunContext& run, RunStatus status, int number = 0, int count = 0,
                  const wchar_t* text = nullptr);

// The status line together with the figures; call with the tally held.
void reportStatusWithFigures(const RunContext& run, RunStatus status, int number, int count,
                             const wchar_t* text);

// The failure's status line.
void reportFailure(const RunContext& run, const RunOutcome& failure);

void reportFileStarted(const RunContext& run, int number, int count, const wchar_t* path);

void reportManifestVersion(const RunContext& run, long version);
