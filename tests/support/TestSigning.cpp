/*
 * Makes a P-256 key pair with BCrypt and signs test data with it. The constructor exports the
 * public half as text, and signatureFile signs a digest made from a name and its bytes. A BCrypt
 * failure marks the running test as failed without throwing, leaving the text empty.
 */
#include "TestSigning.h"

#include <windows.h>
#include <bcrypt.h>
#include <string.h>

#include <gtest/gtest.h>

#include "net/Signature.h"

TestKeyPair::TestKeyPair() {
    BCRYPT_KEY_HANDLE made = nullptr;
    if (!BCRYPT_SUCCESS(BCryptGenerateKeyPair(ecdsaP256Provider(), &made, 256, 0)) ||
        !BCRYPT_SUCCESS(BCryptFinalizeKeyPair(made, 0))) {
        ADD_FAILURE() << "BCrypt could not make a P-256 key pair";
        return;
    }
    // Stored before the export, so that the destructor also frees the key when the export fails.
    key = made;
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    ULONG size = 0;
    if (!BCRYPT_SUCCESS(BCryptExportKey(made, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof(blob),
                                        &size, 0)) ||
        size != sizeof(blob)) {
        ADD_FAILURE() << "BCrypt could not export the public key";
        return;
    }
    unsigned char point[publicKeyBytes];
    // The exported blob is a header, then X and Y of 32 bytes each; 04 marks an uncompressed point
    // and takes the header's place.
    point[0] = 0x04;
    memcpy(point + 1, blob + sizeof(BCRYPT_ECCKEY_BLOB), 64);
    publicText = formatPublicKeyText(point);
}

TestKeyPair::~TestKeyPair() {
    if (key) {
        BCryptDestroyKey((BCRYPT_KEY_HANDLE)key);
    }
}

std::string TestKeyPair::signatureFile(const char* name, const std::string& bytes) const {
    unsigned char digest[32];
    unsigned char signature[signatureBytes];
    ULONG size = 0;
    if (!signedMessageDigest(name, bytes.data(), bytes.size(), digest) ||
        !BCRYPT_SUCCESS(BCryptSignHash((BCRYPT_KEY_HANDLE)key, nullptr, digest, 32, signature,
                                       sizeof(signature), &size, 0)) ||
        size != sizeof(signature)) {
        ADD_FAILURE() << "BCrypt could not sign " << name;
        return "";
    }
    return formatSignatureFile(signature);
}
