/*
 * Pins down where the chunker cuts a file. Helpers turn a byte string into chunk sizes, either
 * whole through chunkSizes or in blocks through findChunkEnd, and sizes into end offsets. The
 * tests compare these with recorded cuts, with the minimum and maximum size, across ways of
 * splitting the input, and before and after an edit. Inputs come from fixed seeds or repeated
 * bytes, so a failure can be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RandomBytes.h"
#include "protocol/Chunker.h"

namespace {

std::vector<uint32_t> sizesOf(const std::string& bytes) {
    return chunkSizes((const unsigned char*)bytes.data(), bytes.size());
}

// The sizes when the bytes arrive in blocks of the given sizes, in turn.
std::vector<uint32_t> sizesFedBy(const std::string& bytes, const std::vector<size_t>& blocks) {
    // The block list needs at least one size above 0: an empty list would divide by zero, and
    // sizes that are all 0 would never advance.
    std::vector<uint32_t> sizes;
    Chunker chunker;
    uint64_t chunkStart = 0;
    size_t at = 0;
    for (size_t turn = 0; at < bytes.size(); turn++) {
        size_t block = std::min(blocks[turn % blocks.size()], bytes.size() - at);
        const unsigned char* start = (const unsigned char*)bytes.data() + at;
        size_t done = 0;
        // A block can hold several cuts or none. findChunkEnd returns how many bytes it took, and
        // the chunker keeps the open chunk's state between calls, so a chunk may span blocks.
        while (done < block) {
            bool cut;
            done += findChunkEnd(chunker, start + done, block - done, cut);
            if (cut) {
                sizes.push_back((uint32_t)(at + done - chunkStart));
                chunkStart = at + done;
            }
        }
        at += block;
    }
    // What is still open at the end is the last chunk. If the input ends right on a cut, length is
    // 0 and no empty chunk is added.
    if (chunker.length > 0) {
        sizes.push_back(chunker.length);
    }
    return sizes;
}

// Sizes {3, 5} give the ends {3, 8}. They come out in rising order, which the binary search in the
// edit test relies on.
std::vector<uint64_t> endsOf(const std::vector<uint32_t>& sizes) {
    std::vector<uint64_t> ends;
    uint64_t end = 0;
    for (uint32_t size : sizes) {
        end += size;
        ends.push_back(end);
    }
    return ends;
}

}  // namespace

// Frozen cuts: a change of the table, the masks or the stretches fails here,
// and so would every chunk list already published.
TEST(Chunker, FixedInputsGiveTheirKnownCuts) {
    std::string text;
    // The sentence has 45 bytes, so the loop stops after 23302 copies at 1048590 bytes, 14 more
    // than 1 MiB: four maximum chunks and the last one of 14 bytes expected below.
    while (text.size() < (1u << 20)) {
        text += "The quick brown fox jumps over the lazy dog. ";
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> sizes;
    } cases[] = {
        {"random", randomBytes(1 << 20, 14),
         {61015, 67220, 128283, 50447, 43108, 43807, 96688, 38270, 26573, 27000,
          19215, 51162, 45563, 54254, 87102, 50828, 50810, 41157, 57361, 8713}},
        // No cut point in a run of one byte or a short period: the maximum.
        {"zeros", std::string(1 << 20, '\0'), {262144, 262144, 262144, 262144}},
        {"period 45", text.substr(0, (1 << 20) + 14), {262144, 262144, 262144, 262144, 14}},
        {"shorter than the minimum", randomBytes(chunkMinSize - 1, 3), {chunkMinSize - 1}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sizes, sizesOf(c.bytes)) << c.name;
    }
}

TEST(Chunker, BlockSizesDoNotMoveTheCuts) {
    std::string bytes = randomBytes(3 << 20, 21);
    bytes.replace(1 << 20, 600000, 600000, 'x');  // a stretch cut at the maximum
    std::vector<uint32_t> whole = sizesOf(bytes);
    // The blocks chunkMinSize - 64, 1 and 62 add up to chunkMinSize - 1, so their first round ends
    // one byte short of the smallest chunk that may be cut.
    const std::vector<size_t> feeds[] = {
        {1}, {63}, {64, 1}, {4096}, {chunkMinSize - 64, 1, 62}, {65537}, {1 << 20}, {3, 131072, 17, 262144},
    };
    for (const std::vector<size_t>& feed : feeds) {
        EXPECT_EQ(whole, sizesFedBy(bytes, feed)) << "first block " << feed[0];
    }
}

TEST(Chunker, EveryChunkButTheLastKeepsTheBounds) {
    std::string mixed = randomBytes(2 << 20, 5) + std::string(700000, '\0') + randomBytes(900000, 6);
    // Overwrites part of the random start with a pattern that repeats every 7 bytes, for longer
    // than one maximum chunk of 262144.
    for (size_t i = 0; i < 300000; i++) {
        mixed[1500000 + i] = (char)(i % 7 == 0 ? 'a' : 'b');
    }
    for (const std::string& bytes : {randomBytes(16 << 20, 4), mixed}) {
        std::vector<uint32_t> sizes = sizesOf(bytes);
        ASSERT_FALSE(sizes.empty());
        uint64_t total = 0;
        for (size_t i = 0; i < sizes.size(); i++) {
            total += sizes[i];
            EXPECT_LE(sizes[i], chunkMaxSize);
            if (i + 1 < sizes.size()) {
                EXPECT_GE(sizes[i], chunkMinSize) << "chunk " << i;
            }
        }
        EXPECT_EQ(bytes.size(), total);
    }
    // Random data averages near the nominal size.
    std::vector<uint32_t> sizes = sizesOf(randomBytes(16 << 20, 4));
    double average = (16 << 20) / (double)sizes.size();
    EXPECT_GT(average, chunkAverageSize * 0.85);
    EXPECT_LT(average, chunkAverageSize * 1.15);
}

// Cuts follow the content: after an insertion or a change the chunker finds
// the old cuts again, shifted, so only the chunks around it are new.
TEST(Chunker, EditsChangeOnlyTheChunksTheyTouch) {
    std::string old = randomBytes(8 << 20, 7);
    struct Edit {
        const char* name;
        size_t at;
        size_t removed;
        std::string inserted;
    } edits[] = {
        {"1000 bytes inserted near the start", 100000, 0, randomBytes(1000, 9)},
        {"1 byte inserted at the start", 0, 0, "x"},
        {"300 KiB inserted", 2000000, 0, randomBytes(300 * 1024, 10)},
        {"10 bytes overwritten", 5000000, 10, randomBytes(10, 11)},
        {"40 KiB removed", 3000000, 40960, ""},
    };
    std::vector<uint64_t> oldEnds = endsOf(sizesOf(old));
    for (const Edit& edit : edits) {
        std::string changed = old;
        changed.replace(edit.at, edit.removed, edit.inserted);
        std::vector<uint64_t> newEnds = endsOf(sizesOf(changed));
        int64_t shift = (int64_t)edit.inserted.size() - (int64_t)edit.removed;
        // Cuts before the edit stay; those a maximum chunk past it stay, shifted.
        size_t kept = 0;
        size_t unchanged = 0;
        for (size_t i = 0; i < oldEnds.size(); i++) {
            uint64_t end = oldEnds[i];
            bool before = end <= edit.at;
            // The chunk's start, not just its end, must lie more than a maximum chunk past the
            // edit. Cuts nearer than that may move and are not counted.
            bool after = i > 0 && oldEnds[i - 1] > edit.at + edit.removed + chunkMaxSize;
            if (!before && !after) {
                continue;
            }
            kept++;
            // The shift is negative when bytes are removed, -40960 for the 40 KiB case. Unsigned
            // wraparound still gives the right sum: an end at 3500000 is looked for at 3459040.
            uint64_t expected = before ? end : end + shift;
            if (std::binary_search(newEnds.begin(), newEnds.end(), expected)) {
                unchanged++;
            }
        }
        EXPECT_EQ(kept, unchanged) << edit.name;
        // Chunks of the new version that the old one lacks.
        std::set<std::pair<uint64_t, uint64_t>> oldChunks;
        for (size_t i = 0; i < oldEnds.size(); i++) {
            uint64_t start = i ? oldEnds[i - 1] : 0;
            // Hash and length together stand for the content. A hash collision could only make a
            // new chunk pass for an old one, not the reverse.
            oldChunks.insert({std::hash<std::string>()(old.substr(start, oldEnds[i] - start)),
                              oldEnds[i] - start});
        }
        size_t fresh = 0;
        for (size_t i = 0; i < newEnds.size(); i++) {
            uint64_t start = i ? newEnds[i - 1] : 0;
            std::string chunk = changed.substr(start, newEnds[i] - start);
            fresh += oldChunks.count({std::hash<std::string>()(chunk), chunk.size()}) ? 0 : 1;
        }
        // Inserted bytes may fill chunks of their own, and two more are allowed for the edges of
        // the edit. One inserted byte gives 0 + 2 = 2; removed bytes add nothing to the allowance.
        size_t touched = edit.inserted.size() / chunkMinSize + 2;
        EXPECT_LE(fresh, touched) << edit.name;
    }
}
