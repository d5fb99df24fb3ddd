#include "protocol/FindByte.h"

#include <stdint.h>
#include <string.h>

// Eight bytes at a time: a word holds `wanted` when the word XOR the byte
// repeated has a zero byte.
const char* findByte(const char* at, const char* end, char wanted) {
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = 0x8080808080808080ull;
    const uint64_t pattern = ones * (unsigned char)wanted;
    while (end - at >= 8) {
        uint64_t word;
        memcpy(&word, at, 8);
        uint64_t x = word ^ pattern;
        if ((x - ones) & ~x & highs) {
            break;
        }
        at += 8;
    }
    while (at < end && *at != wanted) {
        at++;
    }
    return at;
}
