/*
 * A digest runs through either the block function or BCrypt, chosen at the start and kept until
 * the finish. On the block path, whole blocks are hashed straight from the caller's memory, and
 * fewer than 64 leftover bytes wait in pending between calls. The finish pads those and writes out
 * the state.
 */
#include "net/Sha256Stream.h"

#include <string.h>

#include "net/Sha256Blocks.h"

static const uint32_t initialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

static bool blocksAvailable() {
    // Asked once per process, as the answer cannot change.
    static const bool available = sha256BlocksAvailable();
    return available;
}

bool sha256Begin(Sha256Stream& stream, Sha256Engine engine) {
    // Cleared first, so that after a failed start adding and finishing fail too.
    stream.begun = false;
    stream.byBlocks = engine == Sha256Fastest && blocksAvailable();
    stream.pendingBytes = 0;
    stream.totalBytes = 0;
    if (stream.byBlocks) {
        memcpy(stream.state, initialState, sizeof(initialState));
    } else if (!hashBegin(stream.bcrypt, HashSha256)) {
        return false;
    }
    stream.begun = true;
    return true;
}

bool sha256Add(Sha256Stream& stream, const void* bytes, size_t count) {
    if (!stream.begun) {
        return false;
    }
    if (!stream.byBlocks) {
        return hashAdd(stream.bcrypt, bytes, count);
    }
    const unsigned char* at = (const unsigned char*)bytes;
    stream.totalBytes += count;
    if (stream.pendingBytes > 0) {
        // With 60 bytes pending and 10 arriving, 4 complete the block and the other 6 are kept
        // below.
        size_t part = 64 - stream.pendingBytes;
        part = part < count ? part : count;
        memcpy(stream.pending + stream.pendingBytes, at, part);
        stream.pendingBytes += part;
        at += part;
        count -= part;
        // Still short of a block: going on would reset pendingBytes and lose what was gathered.
        if (stream.pendingBytes < 64) {
            return true;
        }
        sha256Blocks(stream.state, stream.pending, 1);
        stream.pendingBytes = 0;
    }
    size_t whole = count / 64;
    if (whole > 0) {
        sha256Blocks(stream.state, at, whole);
    }
    memcpy(stream.pending, at + whole * 64, count - whole * 64);
    stream.pendingBytes = count - whole * 64;
    return true;
}

bool sha256Finish(Sha256Stream& stream, unsigned char* digest) {
    if (!stream.begun) {
        return false;
    }
    // Cleared before either path ends, so a stream cannot be finished twice, even after a failure.
    stream.begun = false;
    if (!stream.byBlocks) {
        return hashFinish(stream.bcrypt, digest);
    }
    // The padding: 0x80, zeros, and the length in bits, big-endian.
    uint64_t bits = stream.totalBytes * 8;
    unsigned char tail[128] = {};
    memcpy(tail, stream.pending, stream.pendingBytes);
    tail[stream.pendingBytes] = 0x80;
    // The 0x80 and the 8 length bytes need 9 bytes of room: 55 pending bytes just fit one block,
    // while 56 need a second.
    size_t tailBytes = stream.pendingBytes < 56 ? 64 : 128;
    for (int i = 0; i < 8; i++) {
        tail[tailBytes - 1 - i] = (unsigned char)(bits >> (8 * i));
    }
    sha256Blocks(stream.state, tail, tailBytes / 64);
    // The digest is the state's words, each with its highest byte first.
    for (int i = 0; i < 8; i++) {
        digest[4 * i] = (unsigned char)(stream.state[i] >> 24);
        digest[4 * i + 1] = (unsigned char)(stream.state[i] >> 16);
        digest[4 * i + 2] = (unsigned char)(stream.state[i] >> 8);
        digest[4 * i + 3] = (unsigned char)stream.state[i];
    }
    return true;
}
