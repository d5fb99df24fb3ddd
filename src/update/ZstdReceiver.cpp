/*
 * Feeds compressed bytes to a zstd stream, either inline or through two blocks that the receiving
 * thread and a decoding thread swap. receiverTake fills one block and postBlock hands it over: the
 * posted event wakes the decoding thread, and decoded gives the block back. The receiving side
 * alone keeps busy, current and filled, while failure is shared by both. receiverBegin comes
 * first, then the takes, then receiverFinish, which waits for the last block.
 */
#include "update/ZstdReceiver.h"

#include <process.h>
#include <string.h>

// Big enough that a fast line hands over few blocks; a slow one hands over
// whatever has come each time the thread is idle.
static const size_t receiverBlockBytes = 1 << 20;

static void decodeBlock(ZstdReceiver& r, const unsigned char* bytes, size_t count) {
    // Exchanging 0 for 0 is an atomic read. After a failure later blocks are dropped, so the first
    // failure is kept.
    if (InterlockedCompareExchange(&r.failure, 0, 0) != ZstdFed) {
        return;
    }
    ZstdFeed fed = zstdFeed(r.stream, bytes, count, r.sink, r.context);
    if (fed != ZstdFed) {
        InterlockedExchange(&r.failure, fed);
    }
}

static unsigned __stdcall decodeThread(void* context) {
    ZstdReceiver& r = *(ZstdReceiver*)context;
    for (;;) {
        WaitForSingleObject(r.posted, INFINITE);
        if (r.quit) {
            return 0;
        }
        decodeBlock(r, r.pending, r.pendingSize);
        SetEvent(r.decoded);
    }
}

static void waitDecoded(ZstdReceiver& r) {
    if (r.busy) {
        WaitForSingleObject(r.decoded, INFINITE);
        r.busy = false;
    }
}

static bool threadIdle(ZstdReceiver& r) {
    // The event resets itself when this wait succeeds, so busy must be cleared here, or
    // waitDecoded would wait for a signal already used up.
    if (r.busy && WaitForSingleObject(r.decoded, 0) == WAIT_OBJECT_0) {
        r.busy = false;
    }
    return !r.busy;
}

// Hands the filled block to the thread once it is done with the other.
static void postBlock(ZstdReceiver& r) {
    waitDecoded(r);
    r.pending = r.blocks[r.current].data();
    r.pendingSize = r.filled;
    r.busy = true;
    // The thread reads pending and pendingSize as soon as it wakes, so both are set before this
    // signal.
    SetEvent(r.posted);
    r.current ^= 1;
    r.filled = 0;
}

static void startThread(ZstdReceiver& r) {
    r.posted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    r.decoded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!r.posted || !r.decoded) {
        return;
    }
    r.blocks[0].resize(receiverBlockBytes);
    r.blocks[1].resize(receiverBlockBytes);
    // A failed start returns 0 and leaves thread null, which makes receiverTake decode inline.
    r.thread = (HANDLE)_beginthreadex(nullptr, 0, decodeThread, &r, 0, nullptr);
}

bool receiverBegin(ZstdReceiver& r, uint64_t compressedBytes, uint64_t decodedBytes,
                   DecodedSink sink, void* context, bool ownThread) {
    r.sink = sink;
    r.context = context;
    r.failure = ZstdFed;
    if (!zstdBegin(r.stream, compressedBytes, decodedBytes)) {
        return false;
    }
    if (ownThread && !r.thread) {
        startThread(r);
    }
    return true;
}

bool receiverTake(ZstdReceiver& r, const unsigned char* bytes, size_t count) {
    if (!r.thread) {
        decodeBlock(r, bytes, count);
        return r.failure == ZstdFed;
    }
    while (count > 0 && r.failure == ZstdFed) {
        if (r.filled == receiverBlockBytes) {
            postBlock(r);
        }
        // With 1000000 bytes held and 100000 arriving, 48576 fill the block; the next round posts
        // it and puts 51424 into the other.
        size_t part = receiverBlockBytes - r.filled;
        part = part < count ? part : count;
        memcpy(r.blocks[r.current].data() + r.filled, bytes, part);
        r.filled += part;
        bytes += part;
        count -= part;
    }
    // An idle thread takes what has come at once: on a slow line the file
    // and its progress keep up with the bytes.
    if (r.filled > 0 && threadIdle(r)) {
        postBlock(r);
    }
    return r.failure == ZstdFed;
}

ZstdFeed receiverFinish(ZstdReceiver& r) {
    if (r.thread && r.filled > 0) {
        postBlock(r);
    }
    waitDecoded(r);
    return (ZstdFeed)r.failure;
}

ZstdReceiver::~ZstdReceiver() {
    waitDecoded(*this);
    // Set before posted is signalled, because the thread looks at quit only after waking.
    quit = true;
    if (thread) {
        SetEvent(posted);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (posted) {
        CloseHandle(posted);
    }
    if (decoded) {
        CloseHandle(decoded);
    }
}
