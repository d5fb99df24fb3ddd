#include "Digest.h"

#include <windows.h>
#include <bcrypt.h>

#include "net/BcryptHash.h"

// One provider per algorithm for the whole process; hash objects made from
// it may be used on several threads at once, one object per thread.
static BCRYPT_ALG_HANDLE provider(DigestKind kind) {
    static BCRYPT_ALG_HANDLE md5 = openBcryptProvider(BCRYPT_MD5_ALGORITHM);
    static BCRYPT_ALG_HANDLE sha256 = openBcryptProvider(BCRYPT_SHA256_ALGORITHM);
    return kind == DigestSha256 ? sha256 : md5;
}

static void destroyHash(Digest& digest) {
    if (digest.context) {
        BCryptDestroyHash((BCRYPT_HASH_HANDLE)digest.context);
        digest.context = nullptr;
    }
}

Digest::~Digest() {
    destroyHash(*this);
}

bool digestBegin(Digest& digest, DigestKind kind) {
    destroyHash(digest);
    digest.kind = kind;
    BCRYPT_ALG_HANDLE chosen = provider(kind);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!chosen || !BCRYPT_SUCCESS(BCryptCreateHash(chosen, &hash, nullptr, 0, nullptr, 0, 0))) {
        return false;
    }
    digest.context = hash;
    return true;
}

bool digestAdd(Digest& digest, const void* bytes, size_t count) {
    const unsigned char* at = (const unsigned char*)bytes;
    while (count > 0) {
        ULONG part = count > 0x40000000 ? 0x40000000 : (ULONG)count;
        if (!BCRYPT_SUCCESS(
                BCryptHashData((BCRYPT_HASH_HANDLE)digest.context, (PUCHAR)at, part, 0))) {
            return false;
        }
        at += part;
        count -= part;
    }
    return true;
}

bool digestFinish(Digest& digest, unsigned char* out) {
    ULONG length = digest.kind == DigestSha256 ? (ULONG)sha256Bytes : (ULONG)md5Bytes;
    bool finished =
        BCRYPT_SUCCESS(BCryptFinishHash((BCRYPT_HASH_HANDLE)digest.context, out, length, 0));
    destroyHash(digest);
    return finished;
}
