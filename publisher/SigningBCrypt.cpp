#include "Signing.h"

#include <windows.h>
#include <bcrypt.h>
#include <string.h>

#include "EcKeyPem.h"
#include "net/Signature.h"

namespace {

struct KeyHandle {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~KeyHandle() {
        if (handle) {
            BCryptDestroyKey(handle);
        }
    }
};

// BCRYPT_ECCKEY_BLOB, then X, Y and the secret d.
struct PrivateBlob {
    BCRYPT_ECCKEY_BLOB header;
    unsigned char numbers[96];
};

}  // namespace

SigningKey::~SigningKey() {
    if (handle) {
        BCryptDestroyKey((BCRYPT_KEY_HANDLE)handle);
    }
}

bool generateKeyPair(std::string& pem, std::string& publicText, std::string& error) {
    KeyHandle key;
    PrivateBlob blob;
    ULONG size = 0;
    if (!ecdsaP256Provider() ||
        !BCRYPT_SUCCESS(BCryptGenerateKeyPair(ecdsaP256Provider(), &key.handle, 256, 0)) ||
        !BCRYPT_SUCCESS(BCryptFinalizeKeyPair(key.handle, 0)) ||
        !BCRYPT_SUCCESS(BCryptExportKey(key.handle, nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                        (PUCHAR)&blob, sizeof(blob), &size, 0)) ||
        size != sizeof(blob) || blob.header.cbKey != 32) {
        error = "cannot make a P-256 key pair";
        return false;
    }
    EcPrivateKey numbers;
    numbers.point[0] = 0x04;
    memcpy(numbers.point + 1, blob.numbers, 64);
    memcpy(numbers.d, blob.numbers + 64, 32);
    SecureZeroMemory(&blob, sizeof(blob));
    pem = writeEcPrivateKeyPem(numbers);
    SecureZeroMemory(numbers.d, sizeof(numbers.d));
    publicText = formatPublicKeyText(numbers.point);
    return true;
}

bool loadSigningKey(const std::string& pem, SigningKey& key, std::string& error) {
    EcPrivateKey numbers;
    if (!readEcPrivateKeyPem(pem, numbers, error)) {
        return false;
    }
    PrivateBlob blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PRIVATE_P256_MAGIC;
    blob.header.cbKey = 32;
    memcpy(blob.numbers, numbers.point + 1, 64);
    memcpy(blob.numbers + 64, numbers.d, 32);
    SecureZeroMemory(numbers.d, sizeof(numbers.d));
    BCRYPT_KEY_HANDLE imported = nullptr;
    bool ok = ecdsaP256Provider() &&
              BCRYPT_SUCCESS(BCryptImportKeyPair(ecdsaP256Provider(), nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                                 &imported, (PUCHAR)&blob, sizeof(blob), 0));
    SecureZeroMemory(&blob, sizeof(blob));
    if (!ok) {
        error = "is not a usable P-256 key";
        return false;
    }
    key.handle = imported;
    memcpy(key.point, numbers.point, publicKeyBytes);
    return true;
}

bool signResource(const SigningKey& key, const std::string& name, const std::string& bytes,
                  unsigned char* signature, std::string& error) {
    unsigned char digest[32];
    ULONG size = 0;
    if (!signedMessageDigest(name.c_str(), bytes.data(), bytes.size(), digest) ||
        !BCRYPT_SUCCESS(BCryptSignHash((BCRYPT_KEY_HANDLE)key.handle, nullptr, digest, 32,
                                       signature, (ULONG)signatureBytes, &size, 0)) ||
        size != signatureBytes) {
        error = "cannot sign";
        return false;
    }
    return true;
}

bool resourceSignatureVerifies(const std::vector<std::string>& points, const std::string& name,
                               const std::string& bytes, const unsigned char* signature) {
    std::vector<PublicKey> keys;
    for (const std::string& point : points) {
        PublicKey key;
        if (point.size() == publicKeyBytes) {
            memcpy(key.point, point.data(), publicKeyBytes);
            keys.push_back(key);
        }
    }
    return signatureVerifies(keys, name.c_str(), bytes.data(), bytes.size(), signature);
}
