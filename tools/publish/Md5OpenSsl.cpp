#include "Md5.h"

#include <openssl/evp.h>

// Fetched once: an implicit fetch on every start would look the algorithm
// up again for each of many small files.
static const EVP_MD* md5Algorithm() {
    static EVP_MD* algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return algorithm;
}

Md5::~Md5() {
    EVP_MD_CTX_free((EVP_MD_CTX*)context);
}

bool md5Begin(Md5& md5) {
    if (!md5.context) {
        md5.context = EVP_MD_CTX_new();
    }
    const EVP_MD* algorithm = md5Algorithm();
    return md5.context && algorithm &&
           EVP_DigestInit_ex((EVP_MD_CTX*)md5.context, algorithm, nullptr) == 1;
}

bool md5Add(Md5& md5, const void* bytes, size_t count) {
    return EVP_DigestUpdate((EVP_MD_CTX*)md5.context, bytes, count) == 1;
}

std::string md5Finish(Md5& md5) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex((EVP_MD_CTX*)md5.context, digest, &length) != 1 || length != 16) {
        return "";
    }
    return md5Hex(digest);
}
