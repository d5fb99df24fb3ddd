// A changed file of chunkedFileMinSize bytes or more, rebuilt in its partial
// file from the old copy in the game folder and the pack ranges that hold
// what the old copy lacks, instead of being downloaded whole.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "update/Manifest.h"

struct RunContext;

// What the transfer that runs a chunked update lends it.
struct ChunkedLink {
    const RunContext* run;  // its server, session, game folder and token
    unsigned holder;       // the file's hold on the panel's file row (FileRow.h)
    // What the drive must hold beside this file: the other files still to
    // come and the transfers in flight.
    uint64_t roomBeside;
    // Set when the pass ends for every transfer (null: only the run's
    // cancel ends it).
    const volatile LONG* ended;
    // Under the run's tally: the bytes this file has put into totalBytesDone.
    uint64_t received;
};

enum ChunkedOutcome {
    // The partial file holds the new file, flushed, with the manifest's
    // size and MD5: it goes on like a finished download.
    ChunkedBuilt,
    // Download the file whole. The attempt left no partial file and put
    // the progress fields back as they were.
    ChunkedNotUsed,
    // The run was cancelled. A partial file stays only where resuming it whole
    // costs fewer bytes than rebuilding it: it holds the new file's first
    // bytes, and the next run resumes it like any other.
    ChunkedStopped,
};

// Whether the entry is one to update by chunks: big enough, an old copy at
// target, and no partial file (one left by an earlier download is resumed
// as it is).
bool chunkedUpdateApplies(const ManifestEntry& entry, const wchar_t* target,
                          const wchar_t* partial);

// The list "chunks/lists/<md5>.bin", the old copy matched (through its own
// list when the state cache vouches for it, else cut and hashed), the
// rest fetched from the packs. While the plan holds, the file's and the
// total's bars count the bytes fetched (list and ranges) instead of the
// file's size; `counted` gets what the file now counts for in the total
// (its size again unless ChunkedBuilt). The file row moves only while the
// link's holder has it; a pass that ends for every transfer ends it like a
// stop.
ChunkedOutcome updateByChunks(ChunkedLink* link, const ManifestEntry& entry,
                              const wchar_t* target, const wchar_t* partial, uint64_t* counted);
