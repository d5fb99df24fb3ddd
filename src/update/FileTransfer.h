// One marked file of the download pass: fetched into its partial file with
// up to three attempts, verified by its digest and moved into place, while
// other transfers of the same pass run beside it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "net/FileDigest.h"
#include "update/DownloadOutcome.h"
#include "update/FileStamp.h"
#include "update/Manifest.h"
#include "update/WorkerGroup.h"

struct RunContext;

// What the transfers of one pass share.
struct TransferPass {
    // The folder, server, session and token of every transfer: each ends at
    // its next read once the run is cancelled.
    const RunContext* run;
    std::vector<ManifestEntry>* entries;
    // Marked entries in manifest order; each transfer takes the next.
    std::vector<size_t> queue;
    // For each queue position, an earlier one naming the same file (-1:
    // none): two lines of one path never share a partial file.
    std::vector<long> sameFileBefore;
    std::vector<LONG> positionDone;
    volatile LONG next;
    // Set by the first failure: no file starts any more and every transfer
    // ends at its next read.
    volatile LONG ended;
    int needCount;
    // Under the run's tally lock: the first failure's text, runFailed,
    // selfUpdated.
    DownloadOutcome* outcome;
    // Under the run's tally lock from here on.
    int started;  // files started, the count that the status line shows
    uint64_t laterBytes;  // what the files not started yet still lack
    uint64_t inFlightBytes;  // what the attempts in progress may still write
    // What each file's partial file lacked when the pass began, by entry.
    std::vector<uint64_t> toCome;
    // The folders this pass made or found, by their full path: each costs
    // the file system one call per pass, not one per file inside it.
    std::set<std::wstring> folders;
    // The folders noted as holding partial files, by their manifest path.
    std::set<std::wstring> notedFolders;
};

// One transfer thread: its digest scratch and the file it works on.
struct Transfer {
    TransferPass* pass;
    DigestScratch* digest;
    unsigned holder;  // its hold on the panel's file row
    // Under the run's tally lock: this file's bytes in totalBytesDone, and what its
    // attempt may still write (its share of inFlightBytes).
    uint64_t counted;
    uint64_t allowed;
    // The open partial file of the attempt, the room the listed size
    // leaves in it and how a write to it failed.
    HANDLE file;
    // The MD5 (streamDigest*) of what an attempt from the file's start
    // wrote, or 0: then the finished file is read back to verify it.
    uintptr_t streamHash;
    // Beside it, when the entry lists a SHA-256: that digest of the same
    // bytes, or null (then read back too).
    struct Sha256Stream* streamSha256;
    // Instead, for a big file from its start: written in blocks, each
    // hashed on a thread of its own while it is written, and flushed on the
    // way, so the transfer thread only receives.
    struct HashedWriter* writer;
    // The decoder that a compressed object's body goes through on its way
    // to the writer or the file; null for a raw body.
    struct ZstdReceiver* zstd;
    uint64_t room;
    bool writeFailed;
    DWORD writeError;
    RunOutcome failure;  // the file's last problem
    // The partial file's size and time as it was hashed, through the handle
    // that hashed or wrote it: the state cache vouches for nothing later.
    FileStamp hashed;
    bool stamped;
};

// From this size on, a download from the file's start hashes and writes on
// other threads: its MD5 would otherwise cost the transfer thread about a
// tenth of its time. Smaller files keep it inline and save the blocks.
const uint64_t hashedWriteMinSize = 64ull << 20;

enum FileOutcome { FileDone, FileFailed, FileStopped };

// Fetches, verifies and places the entry; its needsUpdate is cleared once it
// is in place (or, for the launcher's own file, confirmed). On FileFailed
// the transfer's failure says why.
FileOutcome transferFile(Transfer* transfer, ManifestEntry& entry);

// The entry's target in the run's game folder and its partial file beside
// it, as the file system takes them.
void entryPaths(const RunContext& run, const ManifestEntry& entry, std::wstring* target,
                std::wstring* partial);

// The partial file's size; 0 when there is none.
uint64_t partialFileSize(const wchar_t* partial);

// Whether the pass has ended for every transfer: a failure, or the run
// cancelled.
bool transfersEnded(const TransferPass* pass);
