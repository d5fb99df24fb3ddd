// The progress panel's file row while several files are in progress at
// once: it shows the file started most recently, and only that file's
// bytes move fileBytesDone. The row lives in the run's tally.
#pragma once

#include <stdint.h>

struct RunContext;

// Gives the row to path, size bytes long with done of them on disk, and
// returns the holder number that the file's later updates name. Call with
// the run's tally held; reports nothing.
unsigned giveFileRow(const RunContext& run, const wchar_t* path, uint64_t size, uint64_t done);

// giveFileRow under its own hold of the tally, reported without a wake-up.
unsigned takeFileRow(const RunContext& run, const wchar_t* path, uint64_t size, uint64_t done);

// Whether holder still has the row. Call with the tally held.
bool holdsFileRow(const RunContext& run, unsigned holder);

// A file's hold on the row, as digest progress takes it.
struct FileRowHold {
    const RunContext* run;
    unsigned holder;
};

// Digest progress (context: a FileRowHold): each block goes to
// fileBytesDone while the holder still has the row.
void fileRowProgress(uint32_t bytes, void* rowHold);
