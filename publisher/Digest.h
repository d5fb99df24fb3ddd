// MD5 and SHA-256 through the platform's crypto library (OpenSSL's
// libcrypto on Linux, BCrypt on Windows).
#pragma once

#include <stddef.h>

#include <string>

enum DigestKind { DigestMd5, DigestSha256 };

const size_t md5Bytes = 16;
const size_t sha256Bytes = 32;

// One running digest; releases its library object when it goes away.
struct Digest {
    Digest() = default;
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void* context = nullptr;
    DigestKind kind = DigestMd5;
};

// Starts (or restarts) the digest. False when the library cannot make one.
bool digestBegin(Digest& digest, DigestKind kind);
bool digestAdd(Digest& digest, const void* bytes, size_t count);
// Writes the digest's bytes (md5Bytes or sha256Bytes) to `out`. False on
// failure. The digest may begin again afterwards.
bool digestFinish(Digest& digest, unsigned char* out);
// The digest as lower-case hexadecimal digits, or "" on failure.
std::string digestFinishHex(Digest& digest);

// Lower-case hexadecimal text of `count` bytes.
std::string lowerHex(const unsigned char* bytes, size_t count);
