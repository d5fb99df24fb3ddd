/*
 * Appended bytes fill one of two blocks, and a full block is posted to the hashing lanes and
 * written to the file at the same time while the other block takes the next bytes. The lanes and
 * the calling thread share `pending`, `pendingSize` and `quit` as plain fields, ordered only by
 * the lanes' events: they are set before `posted` is signalled and changed again only after
 * `hashed` has been waited for. A separate thread flushes the file now and then. The final digests
 * are taken once the last block is flushed and both lanes are idle.
 */
#include "update/HashedWriter.h"

#include <process.h>
#include <string.h>

#include "update/FileAt.h"

// A failed step sticks: later blocks skip the digest, and writerFinish then returns false.
static void hashMd5(HashedWriter& w, const unsigned char* block, size_t size) {
    w.md5Ok = w.md5Ok && hashAdd(w.md5, block, size);
}

static void hashSha256(HashedWriter& w, const unsigned char* block, size_t size) {
    w.sha256Ok = w.sha256Ok && sha256Add(w.sha256, block, size);
}

// Hashes each posted block into one digest until told to quit.
static void runLane(HashedWriter& w, HashLane& lane,
                    void (*hash)(HashedWriter&, const unsigned char*, size_t)) {
    for (;;) {
        WaitForSingleObject(lane.posted, INFINITE);
        // Quitting uses the same event as a block, so the flag has to be looked at before
        // `pending` is touched.
        if (w.quit) {
            return;
        }
        hash(w, w.pending, w.pendingSize);
        SetEvent(lane.hashed);
    }
}

static unsigned __stdcall md5Thread(void* context) {
    HashedWriter& w = *(HashedWriter*)context;
    runLane(w, w.md5Lane, hashMd5);
    return 0;
}

static unsigned __stdcall sha256Thread(void* context) {
    HashedWriter& w = *(HashedWriter*)context;
    runLane(w, w.sha256Lane, hashSha256);
    return 0;
}

// The lane's events and thread; without them its digest is taken inline.
static void startLane(HashLane& lane, HashedWriter* w, unsigned(__stdcall* body)(void*)) {
    // Both events reset themselves and start unsignalled, so one SetEvent releases exactly one
    // wait and a block is hashed once.
    lane.posted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    lane.hashed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (lane.posted && lane.hashed) {
        lane.thread = (HANDLE)_beginthreadex(nullptr, 0, body, w, 0, nullptr);
    }
}

static void waitLane(HashLane& lane) {
    // Without a block outstanding nobody would signal `hashed`, and the endless wait would never
    // return.
    if (lane.busy) {
        WaitForSingleObject(lane.hashed, INFINITE);
        lane.busy = false;
    }
}

// Called once the writer's quit is set.
static void endLane(HashLane& lane) {
    if (lane.thread) {
        SetEvent(lane.posted);
        // The thread still waits on these events, so they are closed only after it has ended.
        WaitForSingleObject(lane.thread, INFINITE);
        CloseHandle(lane.thread);
    }
    if (lane.posted) {
        CloseHandle(lane.posted);
    }
    if (lane.hashed) {
        CloseHandle(lane.hashed);
    }
}

// Hands the block to the lane's thread, or hashes it here without one.
static void postToLane(HashedWriter& w, HashLane& lane,
                       void (*hash)(HashedWriter&, const unsigned char*, size_t)) {
    if (lane.thread) {
        lane.busy = true;
        SetEvent(lane.posted);
    } else {
        hash(w, w.pending, w.pendingSize);
    }
}

static unsigned __stdcall flushBlocks(void* context) {
    HashedWriter& w = *(HashedWriter*)context;
    for (;;) {
        WaitForSingleObject(w.flushWanted, INFINITE);
        // Exchanging 0 for 0 changes nothing; it is an atomic read of the flag.
        if (InterlockedCompareExchange(&w.flushQuit, 0, 0)) {
            return 0;
        }
        // Only a head start: the caller's own flush is the one that counts.
        FlushFileBuffers(w.file);
    }
}

// Asks the flushing thread to write out what the file holds so far.
static void askFlush(HashedWriter& w) {
    // With 4 MiB blocks and a 128 MiB step the first request comes after 32 blocks and the next at
    // 256 MiB; a shorter file never starts the thread. Requests made during a running flush merge
    // into one.
    if (w.written - w.flushAsked < w.flushStep) {
        return;
    }
    w.flushAsked = w.written;
    if (!w.flushWanted) {
        w.flushWanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    if (w.flushWanted && !w.flusher) {
        w.flusher = (HANDLE)_beginthreadex(nullptr, 0, flushBlocks, &w, 0, nullptr);
    }
    if (w.flusher) {
        SetEvent(w.flushWanted);
    }
}

HashedWriter::HashedWriter(HANDLE file, size_t blockBytes, uint64_t flushStep,
                           bool withSha256)
    : file(file), blockBytes(blockBytes), flushStep(flushStep) {
    blocks[0].resize(blockBytes);
    blocks[1].resize(blockBytes);
    // The digest is begun before its lane starts, because the lane's thread uses it from then on.
    md5Ok = hashBegin(md5, HashMd5);
    startLane(md5Lane, this, md5Thread);
    hashesSha256 = withSha256;
    if (withSha256) {
        sha256Ok = sha256Begin(sha256);
        startLane(sha256Lane, this, sha256Thread);
    }
}

HashedWriter::~HashedWriter() {
    // Posted blocks are waited for before `quit` is set: a lane that woke to find it set would
    // leave without signalling `hashed`. The file handle is not closed here, and must stay open
    // until the flusher has ended.
    waitLane(md5Lane);
    waitLane(sha256Lane);
    quit = true;
    endLane(md5Lane);
    endLane(sha256Lane);
    if (flusher) {
        InterlockedExchange(&flushQuit, 1);
        SetEvent(flushWanted);
        WaitForSingleObject(flusher, INFINITE);
        CloseHandle(flusher);
    }
    if (flushWanted) {
        CloseHandle(flushWanted);
    }
}

// The block handed to the hashing threads before is done.
static void waitHashed(HashedWriter& w) {
    waitLane(w.md5Lane);
    waitLane(w.sha256Lane);
}

bool writerFlush(HashedWriter& w) {
    if (w.filled == 0) {
        return true;
    }
    const unsigned char* block = w.blocks[w.current].data();
    // The block before must be finished first, since the lanes still read `pending`, and its
    // buffer is the one filled next.
    waitHashed(w);
    // The block is hashed while it is written: all only read it, and the
    // other block is free to fill next.
    w.pending = block;
    w.pendingSize = w.filled;
    postToLane(w, w.md5Lane, hashMd5);
    if (w.hashesSha256) {
        postToLane(w, w.sha256Lane, hashSha256);
    }
    // After a failed write `filled` and `written` stay as they were although the digests already
    // have the block, so flushing again would hash it twice.
    if (!writeFileAt(w.file, w.written, block, (DWORD)w.filled)) {
        return false;
    }
    w.written += w.filled;
    w.filled = 0;
    w.current ^= 1;
    askFlush(w);
    return true;
}

bool writerAppend(HashedWriter& w, const void* bytes, size_t count) {
    const unsigned char* at = (const unsigned char*)bytes;
    while (count > 0) {
        // A full block waits until more bytes come. Appending 10 MiB to an empty writer with 4 MiB
        // blocks flushes twice and leaves 2 MiB in the block.
        if (w.filled == w.blockBytes && !writerFlush(w)) {
            return false;
        }
        size_t part = w.blockBytes - w.filled;
        part = part < count ? part : count;
        memcpy(w.blocks[w.current].data() + w.filled, at, part);
        w.filled += part;
        at += part;
        count -= part;
    }
    return true;
}

bool writerCopy(HashedWriter& w, HANDLE from, uint64_t offset, uint64_t size,
                const CancelToken* cancel) {
    while (size > 0) {
        if (runCancelled(cancel)) {
            return false;
        }
        if (w.filled == w.blockBytes && !writerFlush(w)) {
            return false;
        }
        uint64_t part = w.blockBytes - w.filled;
        part = part < size ? part : size;
        // `filled` moves only after a successful read, so a failed one adds nothing to the block.
        if (!readFileAt(from, offset, w.blocks[w.current].data() + w.filled, (DWORD)part)) {
            return false;
        }
        w.filled += (size_t)part;
        offset += part;
        size -= part;
    }
    return true;
}

bool writerFinish(HashedWriter& w, unsigned char* md5, unsigned char* sha256) {
    if (!writerFlush(w)) {
        return false;
    }
    // The flush returns once the block is written, when the lanes may still be hashing it.
    waitHashed(w);
    if (sha256 && !(w.sha256Ok && sha256Finish(w.sha256, sha256))) {
        return false;
    }
    return w.md5Ok && hashFinish(w.md5, md5);
}
