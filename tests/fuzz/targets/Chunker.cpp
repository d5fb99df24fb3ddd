// The chunker's promises on a file made from the input: every chunk within
// the minimum and maximum, the same cuts whatever blocks the bytes come
// in, and an insertion that leaves the cuts before it alone and, once one
// cut after it is found again, all the rest too; in random bytes that cut
// comes within resyncBytes.
#include <stdint.h>

#include <vector>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "protocol/Chunker.h"

// Most files here hold a few chunks; some reach past the largest.
const uint32_t maxFileBytes = 7 * chunkMaxSize / 2;

// In 3,000 random files of 4 MiB the first old cut found again lay at most
// 324 KiB past an insertion (99 % within 166 KiB, half within 35 KiB); the
// odds of going past this are far below one in a million runs.
const uint64_t resyncBytes = 5 * chunkMaxSize / 2;

// Where each chunk ends.
static std::vector<uint64_t> cutsOf(const std::vector<unsigned char>& bytes) {
    std::vector<uint64_t> cuts;
    uint64_t end = 0;
    for (uint32_t size : chunkSizes(bytes.data(), bytes.size())) {
        end += size;
        cuts.push_back(end);
    }
    return cuts;
}

// Random bytes (xorshift from a seed) with the input's own bytes at the
// start, or, for files with long same-hash stretches, the input repeated.
static std::vector<unsigned char> fileOf(FuzzInput& input, uint32_t size, bool repeated) {
    std::vector<unsigned char> bytes(size);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ takeU32(input);
    for (uint32_t i = 0; i < size; i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = (unsigned char)state;
    }
    for (uint32_t i = 0; i < size && input.left > 0; i++) {
        bytes[i] = input.at[i % input.left];
        if (!repeated && i + 1 == input.left) {
            break;
        }
    }
    return bytes;
}

static void checkBounds(const std::vector<uint64_t>& cuts, uint64_t size) {
    uint64_t start = 0;
    for (size_t i = 0; i < cuts.size(); i++) {
        uint64_t length = cuts[i] - start;
        FUZZ_CHECK(length >= 1 && length <= chunkMaxSize);
        FUZZ_CHECK(length >= chunkMinSize || i + 1 == cuts.size());
        start = cuts[i];
    }
    FUZZ_CHECK(start == size);
}

static void checkBlocks(const std::vector<unsigned char>& bytes,
                        const std::vector<uint64_t>& cuts, uint32_t blockSeed) {
    std::vector<uint64_t> found;
    Chunker chunker;
    uint64_t at = 0;
    uint64_t chunkStart = 0;
    uint32_t block = blockSeed % 70000 + 1;
    while (at < bytes.size()) {
        uint64_t count = bytes.size() - at < block ? bytes.size() - at : block;
        uint64_t done = 0;
        while (done < count) {
            bool cut;
            done += findChunkEnd(chunker, bytes.data() + at + done, count - done, cut);
            if (cut) {
                found.push_back(at + done);
                chunkStart = at + done;
            }
        }
        at += count;
        block = block * 7 % 70001 + 1;
    }
    if (chunkStart < bytes.size()) {
        found.push_back(bytes.size());
    }
    FUZZ_CHECK(found == cuts);
}

static void checkInsertion(const std::vector<unsigned char>& bytes,
                           const std::vector<uint64_t>& cuts, uint64_t at, uint32_t count,
                           bool random) {
    std::vector<unsigned char> edited(bytes.begin(), bytes.begin() + at);
    edited.insert(edited.end(), count, (unsigned char)count);
    edited.insert(edited.end(), bytes.begin() + at, bytes.end());
    std::vector<uint64_t> editedCuts = cutsOf(edited);
    // The end of the file closes the last chunk; it is no cut of the bytes.
    size_t before = 0;
    while (before < cuts.size() && cuts[before] <= at && cuts[before] < bytes.size()) {
        before++;
    }
    FUZZ_CHECK(editedCuts.size() >= before);
    for (size_t i = 0; i < before; i++) {
        FUZZ_CHECK(editedCuts[i] == cuts[i]);
    }
    // The first cut after the edit found again at its old bytes.
    size_t old = before;
    size_t next = before;
    while (old < cuts.size() && next < editedCuts.size() && cuts[old] + count != editedCuts[next]) {
        if (cuts[old] + count < editedCuts[next]) {
            old++;
        } else {
            next++;
        }
    }
    if (old == cuts.size() || next == editedCuts.size()) {
        FUZZ_CHECK(!random || bytes.size() - at < resyncBytes);
        return;
    }
    FUZZ_CHECK(!random || cuts[old] - at < resyncBytes);
    FUZZ_CHECK(cuts.size() - old == editedCuts.size() - next);
    for (; old < cuts.size(); old++, next++) {
        FUZZ_CHECK(cuts[old] + count == editedCuts[next]);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    uint32_t mode = takeByte(input);
    uint32_t fileBytes = takeU32(input) % (maxFileBytes + 1);
    uint32_t insertAt = takeU32(input);
    uint32_t insertCount = takeByte(input) % 64 + 1;
    uint32_t blockSeed = takeU32(input);
    std::vector<unsigned char> bytes = fileOf(input, fileBytes, (mode & 1) != 0);
    std::vector<uint64_t> cuts = cutsOf(bytes);
    checkBounds(cuts, bytes.size());
    checkBlocks(bytes, cuts, blockSeed);
    bool random = (mode & 1) == 0;
    checkInsertion(bytes, cuts, insertAt % (bytes.size() + 1), insertCount, random);
    return 0;
}
