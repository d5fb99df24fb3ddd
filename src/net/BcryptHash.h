// SHA-256 and MD5 from the operating system's BCrypt. The providers are
// opened once for the process; their hash objects may be made and used on
// any thread.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <stddef.h>

// A provider of the algorithm, or null. Opening one is the dearest step
// under Wine: callers keep theirs for the process.
BCRYPT_ALG_HANDLE openBcryptProvider(const wchar_t* algorithm);

enum HashAlgorithm { HashSha256, HashMd5 };

// One running digest, destroyed with the object.
struct BcryptHash {
    BcryptHash() = default;
    ~BcryptHash();
    BcryptHash(const BcryptHash&) = delete;
    BcryptHash& operator=(const BcryptHash&) = delete;
    BCRYPT_HASH_HANDLE handle = nullptr;
    HashAlgorithm algorithm = HashSha256;
};

// Starts a new digest, dropping one that was running.
bool hashBegin(BcryptHash& hash, HashAlgorithm algorithm);
bool hashAdd(BcryptHash& hash, const void* bytes, size_t size);
// The digest (32 bytes for SHA-256, 16 for MD5); the hash must be begun again
// before its next use.
bool hashFinish(BcryptHash& hash, unsigned char* digest);

bool sha256Of(const void* bytes, size_t size, unsigned char* digest);
