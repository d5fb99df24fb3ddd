/*
 * Computes SHA-256 and MD5 digests through BCrypt. A digest goes through hashBegin, as many
 * hashAdd calls as needed and one hashFinish on the same BcryptHash, whose destructor frees the
 * hash object; sha256Of runs that sequence for one block of memory. Failures come back as false.
 */
#include "net/BcryptHash.h"

BCRYPT_ALG_HANDLE openBcryptProvider(const wchar_t* algorithm) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0))) {
        return nullptr;
    }
    return provider;
}

static BCRYPT_ALG_HANDLE providerOf(HashAlgorithm algorithm) {
    // Both providers are opened on the first call, whichever algorithm is asked for, and the
    // language makes that happen once even when threads race. A failed open stays null for the
    // rest of the process.
    static BCRYPT_ALG_HANDLE sha256 = openBcryptProvider(BCRYPT_SHA256_ALGORITHM);
    static BCRYPT_ALG_HANDLE md5 = openBcryptProvider(BCRYPT_MD5_ALGORITHM);
    return algorithm == HashSha256 ? sha256 : md5;
}

BcryptHash::~BcryptHash() {
    if (handle) {
        BCryptDestroyHash(handle);
    }
}

bool hashBegin(BcryptHash& hash, HashAlgorithm algorithm) {
    if (hash.handle) {
        BCryptDestroyHash(hash.handle);
        hash.handle = nullptr;
    }
    hash.algorithm = algorithm;
    BCRYPT_ALG_HANDLE provider = providerOf(algorithm);
    if (!provider ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash.handle, nullptr, 0, nullptr, 0, 0))) {
        hash.handle = nullptr;
        return false;
    }
    return true;
}

bool hashAdd(BcryptHash& hash, const void* bytes, size_t size) {
    const unsigned char* at = (const unsigned char*)bytes;
    while (size > 0) {
        // BCryptHashData takes a 32-bit length, so large input goes in pieces of at most 1 GiB:
        // 2.5 GiB becomes 1, 1 and 0.5.
        ULONG part = size > 0x40000000 ? 0x40000000 : (ULONG)size;
        if (!hash.handle || !BCRYPT_SUCCESS(BCryptHashData(hash.handle, (PUCHAR)at, part, 0))) {
            return false;
        }
        at += part;
        size -= part;
    }
    return true;
}

bool hashFinish(BcryptHash& hash, unsigned char* digest) {
    // BCryptFinishHash wants the exact digest length, so it follows the algorithm stored by
    // hashBegin.
    ULONG length = hash.algorithm == HashSha256 ? 32 : 16;
    return hash.handle && BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest, length, 0));
}

bool sha256Of(const void* bytes, size_t size, unsigned char* digest) {
    BcryptHash hash;
    return hashBegin(hash, HashSha256) && hashAdd(hash, bytes, size) && hashFinish(hash, digest);
}
