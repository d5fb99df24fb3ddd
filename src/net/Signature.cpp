#include "net/Signature.h"

#include <string.h>

#include <string>

namespace {

struct HashHandle {
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~HashHandle() {
        if (handle) {
            BCryptDestroyHash(handle);
        }
    }
};

struct KeyHandle {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~KeyHandle() {
        if (handle) {
            BCryptDestroyKey(handle);
        }
    }
};

}  // namespace

// Providers are opened once for the process; opening one is the dearest
// step under Wine, and their objects may be used on several threads.
static BCRYPT_ALG_HANDLE openProvider(const wchar_t* algorithm) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0))) {
        return nullptr;
    }
    return provider;
}

static BCRYPT_ALG_HANDLE sha256Provider() {
    static BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_SHA256_ALGORITHM);
    return provider;
}

BCRYPT_ALG_HANDLE ecdsaP256Provider() {
    static BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_ECDSA_P256_ALGORITHM);
    return provider;
}

static bool hashPiece(BCRYPT_HASH_HANDLE hash, const void* bytes, size_t size) {
    const unsigned char* at = (const unsigned char*)bytes;
    while (size > 0) {
        ULONG part = size > 0x40000000 ? 0x40000000 : (ULONG)size;
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, (PUCHAR)at, part, 0))) {
            return false;
        }
        at += part;
        size -= part;
    }
    return true;
}

bool signedMessageDigest(const char* resourceName, const void* bytes, size_t size,
                         unsigned char* digest) {
    BCRYPT_ALG_HANDLE provider = sha256Provider();
    HashHandle hash;
    if (!provider ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash.handle, nullptr, 0, nullptr, 0, 0))) {
        return false;
    }
    std::string prefix = signedMessagePrefix(resourceName);
    return hashPiece(hash.handle, prefix.data(), prefix.size()) &&
           hashPiece(hash.handle, bytes, size) &&
           BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest, 32, 0));
}

static bool keyVerifies(const PublicKey& key, unsigned char* digest,
                        const unsigned char* signature) {
    // BCRYPT_ECCKEY_BLOB, then X and Y.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    memcpy(blob, &header, sizeof(header));
    memcpy(blob + sizeof(header), key.point + 1, 64);
    KeyHandle imported;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(ecdsaP256Provider(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                            &imported.handle, blob, sizeof(blob), 0))) {
        return false;
    }
    return BCryptVerifySignature(imported.handle, nullptr, digest, 32, (PUCHAR)signature,
                                 (ULONG)signatureBytes, 0) == 0;
}

bool signatureVerifies(const std::vector<PublicKey>& keys, const char* resourceName,
                       const void* bytes, size_t size, const unsigned char* signature) {
    unsigned char digest[32];
    if (keys.empty() || !ecdsaP256Provider() ||
        !signedMessageDigest(resourceName, bytes, size, digest)) {
        return false;
    }
    for (const PublicKey& key : keys) {
        if (keyVerifies(key, digest, signature)) {
            return true;
        }
    }
    return false;
}
