// P-256 private keys in the PEM forms that OpenSSL writes and reads, for the
// Windows build, whose BCrypt takes the raw numbers instead. A small bounded
// DER reader and writer; nothing else of ASN.1.
#pragma once

#include <string>

#include "protocol/SignatureText.h"

struct EcPrivateKey {
    unsigned char d[32];
    unsigned char point[publicKeyBytes];  // 04 || X || Y
};

// PKCS#8 "PRIVATE KEY" or SEC1 "EC PRIVATE KEY" (an "EC PARAMETERS" block
// before it is skipped). The key must name the P-256 curve and carry its
// public point, as OpenSSL writes it.
bool readEcPrivateKeyPem(const std::string& pem, EcPrivateKey& key, std::string& error);

// PKCS#8 "PRIVATE KEY", as `openssl genpkey` writes it.
std::string writeEcPrivateKeyPem(const EcPrivateKey& key);
