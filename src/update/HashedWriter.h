// A file written front to back through two blocks in turn, each block's
// MD5 (and SHA-256 when asked) taken on threads of their own while the block is written and the next
// one filled, so that hashing and copying share two cores and the file need
// not be read again to verify it. A big file is also flushed to disk on
// the way, so the caller's last flush has little left to write.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "net/BcryptHash.h"
#include "net/Sha256Stream.h"
#include "net/CancelToken.h"

// Writes go out in blocks this large: under Wine every call is dear.
const size_t writerBlockBytes = 4 << 20;
// A flush is asked for after every stretch this long: the disk writes the
// file while the rest is copied and hashed, instead of all of it at the end.
const uint64_t writerFlushStep = 128ull << 20;

// One hashing thread: told when a block is posted, telling when it is done.
struct HashLane {
    HANDLE thread = nullptr;
    HANDLE posted = nullptr;
    HANDLE hashed = nullptr;
    bool busy = false;
};

struct HashedWriter {
    // With withSha256, a second hashing thread takes each block's SHA-256
    // beside the MD5: on one thread the two would hold back a 1 GiB
    // download or chunked build.
    explicit HashedWriter(HANDLE file, size_t blockBytes = writerBlockBytes,
                          uint64_t flushStep = writerFlushStep, bool withSha256 = false);
    // Waits for the hashing threads to end.
    ~HashedWriter();
    HashedWriter(const HashedWriter&) = delete;
    HashedWriter& operator=(const HashedWriter&) = delete;

    HANDLE file;
    size_t blockBytes;
    std::vector<unsigned char> blocks[2];
    int current = 0;
    size_t filled = 0;
    uint64_t written = 0;  // bytes already in the file
    BcryptHash md5;
    bool hashesSha256 = false;  // asked for at the start
    Sha256Stream sha256;
    // A failed digest shows only in writerFinish.
    bool md5Ok;
    bool sha256Ok = true;
    // The hashing threads, one a digest, and their hand-over: one block at
    // a time, which both read at once.
    HashLane md5Lane;
    HashLane sha256Lane;
    bool quit = false;
    const unsigned char* pending = nullptr;
    size_t pendingSize = 0;
    // The flushing thread, started when the file first needs it.
    HANDLE flusher = nullptr;
    HANDLE flushWanted = nullptr;
    uint64_t flushStep;
    uint64_t flushAsked = 0;  // `written` when a flush was last asked for
    volatile LONG flushQuit = 0;
};

// A false from the writing calls is a failed read or write, whose error
// GetLastError gives.
bool writerAppend(HashedWriter& w, const void* bytes, size_t count);
// Appends `size` bytes found at `offset` of `from`, read straight into the
// block; false on a cancelled token too.
bool writerCopy(HashedWriter& w, HANDLE from, uint64_t offset, uint64_t size,
                const CancelToken* cancel);
// Everything appended is in the file.
bool writerFlush(HashedWriter& w);
// Flushes and gives the MD5 (16 bytes) of all that was written, and its
// SHA-256 (32 bytes) when sha256 is given; false also when a digest failed
// or the writer was not asked for the SHA-256.
bool writerFinish(HashedWriter& w, unsigned char* md5, unsigned char* sha256 = nullptr);
