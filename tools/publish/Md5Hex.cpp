/*
 * Writes each digest byte as two digits, high half first: 0x3A becomes "3a".
 */
#include "Md5.h"

std::string md5Hex(const unsigned char* digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; i++) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    return text;
}
