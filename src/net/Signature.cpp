/*
 * The resource's message is hashed once, then that digest is tried against each key in turn until
 * one accepts the signature. A failure at any step, from opening the provider to importing a key,
 * counts as not verified by that step.
 */
#include "net/Signature.h"

#include <string.h>

#include <string>

#include "net/BcryptHash.h"
#include "net/Sha256Stream.h"

namespace {

struct KeyHandle {
    BCRYPT_KEY_HANDLE handle = nullptr;
    // Frees the key on every return path of keyVerifies; a failed import leaves the handle null.
    ~KeyHandle() {
        if (handle) {
            BCryptDestroyKey(handle);
        }
    }
};

}  // namespace

BCRYPT_ALG_HANDLE ecdsaP256Provider() {
    // The first call's result is kept for the process, a failure included.
    static BCRYPT_ALG_HANDLE provider = openBcryptProvider(BCRYPT_ECDSA_P256_ALGORITHM);
    return provider;
}

// Through the processor's SHA instructions where it has them: a manifest of
// 100,000 files is some 15 MiB, which BCrypt under Wine takes 80 ms to hash.
bool signedMessageDigest(const char* resourceName, const void* bytes, size_t size,
                         unsigned char* digest) {
    Sha256Stream hash;
    // The prefix must go in ahead of the bytes, since the digest depends on that order.
    std::string prefix = signedMessagePrefix(resourceName);
    return sha256Begin(hash) && sha256Add(hash, prefix.data(), prefix.size()) &&
           sha256Add(hash, bytes, size) && sha256Finish(hash, digest);
}

static bool keyVerifies(const PublicKey& key, unsigned char* digest,
                        const unsigned char* signature) {
    // BCRYPT_ECCKEY_BLOB, then X and Y.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    // 32 is the length in bytes of one coordinate, so X and Y fill the 64 bytes after the header.
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    memcpy(blob, &header, sizeof(header));
    // Skips the leading 04, which the blob does not carry.
    memcpy(blob + sizeof(header), key.point + 1, 64);
    KeyHandle imported;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(ecdsaP256Provider(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                            &imported.handle, blob, sizeof(blob), 0))) {
        return false;
    }
    // No length is passed in with signature, so the caller must supply at least signatureBytes
    // bytes.
    return BCryptVerifySignature(imported.handle, nullptr, digest, 32, (PUCHAR)signature,
                                 (ULONG)signatureBytes, 0) == 0;
}

bool signatureVerifies(const std::vector<PublicKey>& keys, const char* resourceName,
                       const void* bytes, size_t size, const unsigned char* signature) {
    unsigned char digest[32];
    // Without keys nothing verifies, and no time is spent hashing.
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
