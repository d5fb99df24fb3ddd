// Signing the launcher's texts, and checking signatures: OpenSSL's libcrypto
// on Linux, BCrypt on Windows. The forms are those of net/SignatureText.h.
#pragma once

#include <string>
#include <vector>

#include "protocol/SignatureText.h"

// A private P-256 key ready to sign; releases its library object.
struct SigningKey {
    SigningKey() = default;
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    void* handle = nullptr;
    unsigned char point[publicKeyBytes] = {};  // its public key
};

// A new key pair: the private key as PEM (PKCS#8 "PRIVATE KEY", which
// OpenSSL reads) and the public key's text.
bool generateKeyPair(std::string& pem, std::string& publicText, std::string& error);

// A P-256 private key from PEM text (PKCS#8 or OpenSSL's "EC PRIVATE KEY"),
// without a passphrase.
bool loadSigningKey(const std::string& pem, SigningKey& key, std::string& error);

// r || s of the signed message for `name` and `bytes`.
bool signResource(const SigningKey& key, const std::string& name, const std::string& bytes,
                  unsigned char* signature, std::string& error);

// Whether one of the keys (points 04 || X || Y) made `signature`.
bool resourceSignatureVerifies(const std::vector<std::string>& points, const std::string& name,
                               const std::string& bytes, const unsigned char* signature);
