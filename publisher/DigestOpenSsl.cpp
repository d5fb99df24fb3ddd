#include "Digest.h"

#include <openssl/evp.h>
#include <string.h>

// Fetched once: an implicit fetch on every start would look the algorithm
// up again for each of many small files and chunks.
static const EVP_MD* algorithm(DigestKind kind) {
    static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return kind == DigestSha256 ? sha256 : md5;
}

Digest::~Digest() {
    EVP_MD_CTX_free((EVP_MD_CTX*)context);
}

bool digestBegin(Digest& digest, DigestKind kind) {
    if (!digest.context) {
        digest.context = EVP_MD_CTX_new();
    }
    digest.kind = kind;
    const EVP_MD* chosen = algorithm(kind);
    return digest.context && chosen &&
           EVP_DigestInit_ex((EVP_MD_CTX*)digest.context, chosen, nullptr) == 1;
}

bool digestAdd(Digest& digest, const void* bytes, size_t count) {
    return EVP_DigestUpdate((EVP_MD_CTX*)digest.context, bytes, count) == 1;
}

bool digestFinish(Digest& digest, unsigned char* out) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    size_t expected = digest.kind == DigestSha256 ? sha256Bytes : md5Bytes;
    if (EVP_DigestFinal_ex((EVP_MD_CTX*)digest.context, bytes, &length) != 1 ||
        length != expected) {
        return false;
    }
    memcpy(out, bytes, length);
    return true;
}
