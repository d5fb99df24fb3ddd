// The run's own progress figures and the file row's holder, under a lock
// of their own: the engine's bookkeeping never waits for the window.
#pragma once

#include <windows.h>
#include <stdint.h>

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
