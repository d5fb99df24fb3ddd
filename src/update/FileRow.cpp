/*
 * Each file that takes the row raises a counter in the tally, so an earlier holder's number stops
 * matching and its later progress is dropped without it being told.
 */
#include "update/FileRow.h"

#include "net/TextHelpers.h"
#include "update/RunReports.h"

unsigned giveFileRow(const RunContext& run, const wchar_t* path, uint64_t size, uint64_t done) {
    RunTally& tally = run.tally;
    copyWide(tally.file, 400, path);
    tally.fileBytesDone = done;
    tally.fileBytesTotal = size;
    return ++tally.fileRow;
}

unsigned takeFileRow(const RunContext& run, const wchar_t* path, uint64_t size, uint64_t done) {
    TallyHold hold(run);
    unsigned holder = giveFileRow(run, path, size, done);
    reportFigures(run, WakeLater);
    return holder;
}

bool holdsFileRow(const RunContext& run, unsigned holder) {
    return run.tally.fileRow == holder;
}

void fileRowProgress(uint32_t bytes, void* rowHold) {
    const FileRowHold* row = (const FileRowHold*)rowHold;
    TallyHold hold(*row->run);
    // Tested under the same hold as the addition, so no other file can take the row in between and
    // receive these bytes.
    if (holdsFileRow(*row->run, row->holder)) {
        hold.tally.fileBytesDone += bytes;
        reportFigures(*row->run, WakeLater);
    }
}
