// Checks a signed resource with the operating system's BCrypt: ECDSA P-256
// over SHA-256 of the message that SignatureText.h describes.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <stddef.h>

#include <vector>

#include "protocol/SignatureText.h"

struct PublicKey {
    unsigned char point[publicKeyBytes];  // 04 || X || Y
};

// The process's ECDSA P-256 provider, opened once; null when there is none.
BCRYPT_ALG_HANDLE ecdsaP256Provider();

// SHA-256 of the signed message for this resource name and these bytes.
bool signedMessageDigest(const char* resourceName, const void* bytes, size_t size,
                         unsigned char* digest);

// Whether one of the keys made `signature` (r || s) for this resource.
bool signatureVerifies(const std::vector<PublicKey>& keys, const char* resourceName,
                       const void* bytes, size_t size, const unsigned char* signature);
