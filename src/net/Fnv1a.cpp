/*
 * Mixes each byte in by xor before multiplying; the product wraps at 64 bits.
 */
#include "net/Fnv1a.h"

uint64_t fnv1a64(const void* data, size_t size, uint64_t hash) {
    const unsigned char* bytes = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}
