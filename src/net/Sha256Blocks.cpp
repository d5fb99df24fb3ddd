/*
 * The processor's features are read from CPUID, and whole message blocks are run through the SHA
 * instructions. The state is rearranged once into the instructions' order, carried in two
 * registers across the blocks, and put back at the end. Each block takes sixteen calls of four
 * rounds, while four registers holding the message words are reused in rotation for the schedule.
 * Padding and partial blocks are left to the caller.
 */
#include "net/Sha256Blocks.h"

#include <immintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2,
};

// CPUID leaf 1 ECX and leaf 7 EBX.
void cpuFeatures(uint32_t* leaf1Ecx, uint32_t* leaf7Ebx) {
    *leaf1Ecx = 0;
    *leaf7Ebx = 0;
#ifdef _MSC_VER
    int regs[4];
    // Leaf 0 reports the highest leaf. Asking for one above it can return another leaf's data,
    // which would pass for feature bits, so leaf 7 is read only when it exists.
    __cpuid(regs, 0);
    int highest = regs[0];
    __cpuid(regs, 1);
    *leaf1Ecx = (uint32_t)regs[2];
    if (highest >= 7) {
        __cpuidex(regs, 7, 0);
        *leaf7Ebx = (uint32_t)regs[1];
    }
#else
    unsigned a, b, c, d;
    // A leaf that is not supported makes the call return 0, and the output keeps its zero, which
    // reads as no features.
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        *leaf1Ecx = c;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        *leaf7Ebx = b;
    }
#endif
}

}  // namespace

bool sha256BlocksAvailable() {
    uint32_t ecx, ebx;
    cpuFeatures(&ecx, &ebx);
    // SSSE3 is needed for the byte shuffle and _mm_alignr_epi8, SSE4.1 for _mm_blend_epi16, and
    // SHA for the rounds and the schedule.
    bool ssse3 = (ecx >> 9) & 1;
    bool sse41 = (ecx >> 19) & 1;
    bool sha = (ebx >> 29) & 1;
    return ssse3 && sse41 && sha;
}

// Four rounds with the message words in `current`; on the way, the next
// four words of the schedule are finished (withNext) and the ones after
// those begun (withPrevious), as far as the block still needs them.
static inline void fourRounds(__m128i& state0, __m128i& state1, const __m128i& current,
                              __m128i& next, __m128i& previous, int k, bool withNext,
                              bool withPrevious) {
    // k counts groups of four rounds, so k = 3 adds constants 12 to 15.
    __m128i message =
        _mm_add_epi32(current, _mm_loadu_si128((const __m128i*)&roundConstants[4 * k]));
    // Each instruction does two rounds from the low two words of message and returns the new ABEF.
    // The old ABEF then serves as CDGH, so the registers swap roles here and swap back in the
    // second call.
    state1 = _mm_sha256rnds2_epu32(state1, state0, message);
    if (withNext) {
        // For words 16 to 19, current holds 12 to 15 and previous 8 to 11, so the shifted pair
        // gives words 9 to 12, the term seven places back. This must read previous before
        // _mm_sha256msg1_epu32 below overwrites it.
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4));
        next = _mm_sha256msg2_epu32(next, current);
    }
    // 0x0E brings the upper two words down for the other two rounds.
    state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(message, 0x0E));
    if (withPrevious) {
        previous = _mm_sha256msg1_epu32(previous, current);
    }
}

void sha256Blocks(uint32_t* state, const unsigned char* data, size_t count) {
    // Message words are big-endian, so each group of four bytes is reversed: bytes 01 02 03 04
    // become 0x01020304.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)&state[0]), 0xB1);
    // From the lowest lane up, tmp is B A D C and this is H G F E. The next two steps join them
    // into F E B A and H G D C.
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)&state[4]), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    for (; count > 0; count--, data += 64) {
        __m128i abefBefore = state0;
        __m128i cdghBefore = state1;
        // The message schedule, four words a register, in turn.
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 0)), byteSwap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16)), byteSwap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 32)), byteSwap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 48)), byteSwap);
        // Groups 0 to 3 use the block's own sixteen words. Groups 3 to 14 each finish four more,
        // 48 in all, which brings the schedule to 64. The register roles move on by one each time,
        // so the argument order must be kept.
        fourRounds(state0, state1, w0, w1, w3, 0, false, false);
        fourRounds(state0, state1, w1, w2, w0, 1, false, true);
        fourRounds(state0, state1, w2, w3, w1, 2, false, true);
        fourRounds(state0, state1, w3, w0, w2, 3, true, true);
        fourRounds(state0, state1, w0, w1, w3, 4, true, true);
        fourRounds(state0, state1, w1, w2, w0, 5, true, true);
        fourRounds(state0, state1, w2, w3, w1, 6, true, true);
        fourRounds(state0, state1, w3, w0, w2, 7, true, true);
        fourRounds(state0, state1, w0, w1, w3, 8, true, true);
        fourRounds(state0, state1, w1, w2, w0, 9, true, true);
        fourRounds(state0, state1, w2, w3, w1, 10, true, true);
        fourRounds(state0, state1, w3, w0, w2, 11, true, true);
        fourRounds(state0, state1, w0, w1, w3, 12, true, true);
        // No group is left that would use words begun from here on.
        fourRounds(state0, state1, w1, w2, w0, 13, true, false);
        fourRounds(state0, state1, w2, w3, w1, 14, true, false);
        fourRounds(state0, state1, w3, w0, w2, 15, false, false);
        // The state from before the block is added in, and the sum is the starting state of the
        // next block.
        state0 = _mm_add_epi32(state0, abefBefore);
        state1 = _mm_add_epi32(state1, cdghBefore);
    }
    // The lanes become A B E F and G H C D, from which the blend and the shift rebuild the order A
    // to H that the caller stores.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128((__m128i*)&state[0], state0);
    _mm_storeu_si128((__m128i*)&state[4], state1);
}
