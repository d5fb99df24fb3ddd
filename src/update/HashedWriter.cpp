#include "update/HashedWriter.h"

#include <process.h>
#include <string.h>

#include "update/FileAt.h"

// Both digests of one block, on whichever thread hashes.
static void hashBlock(HashedWriter& w, const unsigned char* block, size_t size) {
    w.hashOk = w.hashOk && hashAdd(w.md5, block, size) &&
               (!w.sha256.begun || sha256Add(w.sha256, block, size));
}

static unsigned __stdcall hashBlocks(void* context) {
    HashedWriter& w = *(HashedWriter*)context;
    for (;;) {
        WaitForSingleObject(w.posted, INFINITE);
        if (w.quit) {
            return 0;
        }
        hashBlock(w, w.pending, w.pendingSize);
        SetEvent(w.hashed);
    }
}

static unsigned __stdcall flushBlocks(void* context) {
    HashedWriter& w = *(HashedWriter*)context;
    for (;;) {
        WaitForSingleObject(w.flushWanted, INFINITE);
        if (InterlockedCompareExchange(&w.flushQuit, 0, 0)) {
            return 0;
        }
        // Only a head start: the caller's own flush is the one that counts.
        FlushFileBuffers(w.file);
    }
}

// Asks the flushing thread to write out what the file holds so far.
static void askFlush(HashedWriter& w) {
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
    hashOk = hashBegin(md5, HashMd5) && (!withSha256 || sha256Begin(sha256));
    posted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hashed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (posted && hashed) {
        thread = (HANDLE)_beginthreadex(nullptr, 0, hashBlocks, this, 0, nullptr);
    }
}

HashedWriter::~HashedWriter() {
    if (thread) {
        if (busy) {
            WaitForSingleObject(hashed, INFINITE);
        }
        quit = true;
        SetEvent(posted);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (flusher) {
        InterlockedExchange(&flushQuit, 1);
        SetEvent(flushWanted);
        WaitForSingleObject(flusher, INFINITE);
        CloseHandle(flusher);
    }
    if (flushWanted) {
        CloseHandle(flushWanted);
    }
    if (posted) {
        CloseHandle(posted);
    }
    if (hashed) {
        CloseHandle(hashed);
    }
}

// The block handed to the hashing thread before is done.
static void waitHashed(HashedWriter& w) {
    if (w.busy) {
        WaitForSingleObject(w.hashed, INFINITE);
        w.busy = false;
    }
}

bool writerFlush(HashedWriter& w) {
    if (w.filled == 0) {
        return true;
    }
    const unsigned char* block = w.blocks[w.current].data();
    waitHashed(w);
    // The block is hashed while it is written: both only read it, and the
    // other block is free to fill next.
    if (w.thread) {
        w.pending = block;
        w.pendingSize = w.filled;
        w.busy = true;
        SetEvent(w.posted);
    } else {
        // No thread: hash here.
        hashBlock(w, block, w.filled);
    }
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
    waitHashed(w);
    if (sha256 && !sha256Finish(w.sha256, sha256)) {
        return false;
    }
    return w.hashOk && hashFinish(w.md5, md5);
}
