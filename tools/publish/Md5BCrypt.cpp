/*
 * Computes digests with BCrypt, keeping the hash handle in the Md5 object's context. Starting
 * creates the handle, adding feeds it, and finishing reads the digest and destroys it, so a new
 * start must come before more bytes are added.
 */
#include "Md5.h"

#include <windows.h>
#include <bcrypt.h>

// One provider for the whole process; hash objects made from it may be used
// on several threads at once, one object per thread.
static BCRYPT_ALG_HANDLE openMd5Provider() {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        return nullptr;
    }
    return provider;
}

static BCRYPT_ALG_HANDLE md5Provider() {
    // Initialised once, even with several threads. A failed opening is remembered as null and
    // makes each md5Begin return false.
    static BCRYPT_ALG_HANDLE provider = openMd5Provider();
    return provider;
}

static void destroyHash(Md5& md5) {
    if (md5.context) {
        BCryptDestroyHash((BCRYPT_HASH_HANDLE)md5.context);
        // Cleared so that the destructor does not destroy the handle again after md5Finish.
        md5.context = nullptr;
    }
}

Md5::~Md5() {
    destroyHash(*this);
}

bool md5Begin(Md5& md5) {
    destroyHash(md5);
    BCRYPT_ALG_HANDLE provider = md5Provider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!provider ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
        return false;
    }
    md5.context = hash;
    return true;
}

bool md5Add(Md5& md5, const void* bytes, size_t count) {
    const unsigned char* at = (const unsigned char*)bytes;
    while (count > 0) {
        // BCryptHashData takes a 32-bit length, so larger inputs go in pieces of 1 GiB.
        ULONG part = count > 0x40000000 ? 0x40000000 : (ULONG)count;
        if (!BCRYPT_SUCCESS(
                BCryptHashData((BCRYPT_HASH_HANDLE)md5.context, (PUCHAR)at, part, 0))) {
            return false;
        }
        at += part;
        count -= part;
    }
    return true;
}

std::string md5Finish(Md5& md5) {
    unsigned char digest[16];
    bool finished =
        BCRYPT_SUCCESS(BCryptFinishHash((BCRYPT_HASH_HANDLE)md5.context, digest, 16, 0));
    destroyHash(md5);
    return finished ? md5Hex(digest) : "";
}
