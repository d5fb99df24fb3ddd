#include "Digest.h"

std::string lowerHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text(2 * count, '0');
    for (size_t i = 0; i < count; i++) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return text;
}

std::string digestFinishHex(Digest& digest) {
    unsigned char bytes[sha256Bytes];
    if (!digestFinish(digest, bytes)) {
        return "";
    }
    return lowerHex(bytes, digest.kind == DigestSha256 ? sha256Bytes : md5Bytes);
}
