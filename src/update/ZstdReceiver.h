// A compressed body on its way to a file: decoded where it is received, or,
// for a big file, on a thread of its own while the next bytes arrive, so
// that the receiving thread only copies them.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "net/ZstdStream.h"

struct ZstdReceiver {
    ZstdReceiver() = default;
    // Waits for the decoding thread to end.
    ~ZstdReceiver();
    ZstdReceiver(const ZstdReceiver&) = delete;
    ZstdReceiver& operator=(const ZstdReceiver&) = delete;
    ZstdStream stream;
    DecodedSink sink = nullptr;
    void* context = nullptr;
    // With a thread: the block being filled, and the other one, which the
    // thread decodes meanwhile.
    HANDLE thread = nullptr;
    HANDLE posted = nullptr;
    HANDLE decoded = nullptr;
    std::vector<unsigned char> blocks[2];
    int current = 0;
    size_t filled = 0;
    bool busy = false;
    bool quit = false;
    const unsigned char* pending = nullptr;
    size_t pendingSize = 0;
    // The first failure (a ZstdFeed), set by whichever thread decodes.
    volatile LONG failure = ZstdFed;
};

// Ready for an object's compressedBytes from a frame's start, giving at
// most decodedBytes to sink; with ownThread the sink is called on the
// decoding thread (inline when that thread cannot be had). False when
// memory is short.
bool receiverBegin(ZstdReceiver& r, uint64_t compressedBytes, uint64_t decodedBytes,
                   DecodedSink sink, void* context, bool ownThread);
// Takes the next received bytes; false once the decoding has failed.
bool receiverTake(ZstdReceiver& r, const unsigned char* bytes, size_t count);
// Decodes what is still held and gives the first failure, or ZstdFed.
ZstdFeed receiverFinish(ZstdReceiver& r);
