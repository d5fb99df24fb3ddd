// SHA-256 of bytes as they pass by, for checking what the launcher writes:
// with the processor's SHA instructions where it has them, since BCrypt
// under Wine hashes at about 180 MiB/s, below a download's speed; else with
// BCrypt.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "net/BcryptHash.h"

enum Sha256Engine { Sha256Fastest, Sha256ByBcrypt };

struct Sha256Stream {
    Sha256Stream() = default;
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    bool begun = false;
    bool byBlocks = false;  // the processor's instructions, not BCrypt
    uint32_t state[8] = {};
    unsigned char pending[64] = {};
    size_t pendingBytes = 0;
    uint64_t totalBytes = 0;
    BcryptHash bcrypt;
};

// Starts (or restarts) the digest; false when it cannot be had.
bool sha256Begin(Sha256Stream& stream, Sha256Engine engine = Sha256Fastest);
bool sha256Add(Sha256Stream& stream, const void* bytes, size_t count);
// The 32 bytes of the digest; the stream must be begun again before reuse.
bool sha256Finish(Sha256Stream& stream, unsigned char* digest);
