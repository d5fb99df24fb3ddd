/*
 * Takes the top byte of each draw from a seeded mt19937_64, whose sequence the C++ standard fixes.
 */
#include "RandomBytes.h"

#include <random>

std::string randomBytes(size_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = (char)(random() >> 56);
    }
    return bytes;
}
