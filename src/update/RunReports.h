// What the engine reports to the run's progress, in the order it changes
// the run's tally.
#pragma once

#include "update/RunContext.h"
#include "update/RunProgress.h"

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
