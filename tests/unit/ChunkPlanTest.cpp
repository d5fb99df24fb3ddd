// Planning a chunked update: which chunks the old file gives, which come
// from the packs, and how the fetched ones group into Range requests.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "update/ChunkPlan.h"

namespace {

const uint32_t KiB = 1024;

// A chunk named by a small number: its SHA-256 is that number repeated.
struct Old {
    int id;
    uint32_t size;
    uint64_t offset;
};

struct New {
    int id;
    uint32_t size;
    uint32_t pack;
    uint64_t packOffset;
    uint32_t stored = 0;  // its bytes in the pack; 0: as many as its size (raw)
};

void nameChunk(unsigned char* sha256, int id) {
    memset(sha256, id, 32);
}

std::vector<LocalChunk> oldChunks(const std::vector<Old>& chunks) {
    std::vector<LocalChunk> local;
    for (const Old& c : chunks) {
        LocalChunk chunk;
        nameChunk(chunk.sha256, c.id);
        chunk.size = c.size;
        chunk.offset = c.offset;
        local.push_back(chunk);
    }
    return local;
}

ChunkList newList(const std::vector<New>& chunks) {
    ChunkList list;
    list.packs = {"p0", "p1", "z2"};
    for (const New& c : chunks) {
        ListedChunk chunk;
        nameChunk(chunk.sha256, c.id);
        chunk.size = c.size;
        chunk.pack = c.pack;
        chunk.packOffset = c.packOffset;
        chunk.stored = c.stored ? c.stored : c.size;
        list.chunks.push_back(chunk);
        list.fileSize += c.size;
    }
    return list;
}

// Each chunk's source as a letter: O old, F fetched, E an earlier copy.
std::string kinds(const ChunkPlan& plan) {
    std::string letters;
    for (const ChunkSource& source : plan.sources) {
        letters += source.kind == FromOld ? 'O' : source.kind == FromFetch ? 'F' : 'E';
    }
    return letters;
}

struct Range {
    uint32_t pack;
    uint64_t first;
    uint64_t length;
    uint32_t chunks;
    bool operator==(const Range& o) const {
        return pack == o.pack && first == o.first && length == o.length && chunks == o.chunks;
    }
};

std::vector<Range> ranges(const ChunkPlan& plan) {
    std::vector<Range> out;
    for (const PackRange& r : plan.ranges) {
        out.push_back({r.pack, r.first, r.length, r.chunks});
    }
    return out;
}

void PrintTo(const Range& r, std::ostream* os) {
    *os << "{pack " << r.pack << ", " << r.first << "+" << r.length << ", " << r.chunks << "}";
}

// The plan of the list over the old chunks, its sources, ranges and bytes
// to fetch checked.
ChunkPlan expectPlan(const std::vector<Old>& old, const ChunkList& list,
                     const std::string& kindsWanted, const std::vector<Range>& rangesWanted,
                     uint64_t fetchBytes) {
    ChunkPlan plan = planChunks(oldChunks(old), list);
    EXPECT_EQ(kindsWanted, kinds(plan));
    EXPECT_EQ(rangesWanted, ranges(plan));
    EXPECT_EQ(fetchBytes, plan.fetchBytes);
    return plan;
}

}  // namespace

TEST(ChunkPlan, TakesWhatTheOldFileHoldsAndGroupsTheRestIntoFewRanges) {
    // The old file: chunks 1 to 4 back to back.
    const std::vector<Old> old = {
        {1, 20 * KiB, 0}, {2, 30 * KiB, 20 * KiB}, {3, 40 * KiB, 50 * KiB}, {4, 50 * KiB, 90 * KiB}};
    struct Case {
        const char* name;
        std::vector<New> list;
        std::string kinds;
        std::vector<Range> ranges;
        uint64_t fetchBytes;
    };
    const Case cases[] = {
        {"unchanged, in another order",
         {{4, 50 * KiB, 0, 0}, {1, 20 * KiB, 0, 50 * KiB}, {3, 40 * KiB, 0, 70 * KiB}},
         "OOO", {}, 0},
        {"new chunks side by side in a pack: one request",
         {{1, 20 * KiB, 0, 0}, {10, 16 * KiB, 1, 500}, {11, 17 * KiB, 1, 500 + 16 * KiB},
          {2, 30 * KiB, 0, 20 * KiB}, {12, 18 * KiB, 1, 500 + 33 * KiB}},
         "OFFOF", {{1, 500, 51 * KiB, 3}}, 51 * KiB},
        {"a gap of 64 KiB is fetched, one byte more is skipped",
         {{10, 20 * KiB, 1, 0}, {11, 20 * KiB, 1, 84 * KiB}, {12, 20 * KiB, 1, 168 * KiB + 1}},
         "FFF", {{1, 0, 104 * KiB, 2}, {1, 168 * KiB + 1, 20 * KiB, 1}}, 124 * KiB},
        {"another pack, or a step back in the same one, starts a request",
         {{10, 20 * KiB, 1, 100 * KiB}, {11, 20 * KiB, 0, 120 * KiB}, {12, 20 * KiB, 0, 0}},
         "FFF",
         {{1, 100 * KiB, 20 * KiB, 1}, {0, 120 * KiB, 20 * KiB, 1}, {0, 0, 20 * KiB, 1}},
         60 * KiB},
        {"a missing chunk that repeats is fetched once",
         {{10, 20 * KiB, 1, 0}, {3, 40 * KiB, 0, 0}, {10, 20 * KiB, 1, 0}, {10, 20 * KiB, 1, 0}},
         "FOEE", {{1, 0, 20 * KiB, 1}}, 20 * KiB},
        {"a digest paired with another size than it was taken over is fetched",
         {{2, 31 * KiB, 0, 0}}, "F", {{0, 0, 31 * KiB, 1}}, 31 * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkList list = newList(c.list);
        ChunkPlan plan = expectPlan(old, list, c.kinds, c.ranges, c.fetchBytes);
        uint64_t local = 0;
        for (size_t i = 0; i < plan.sources.size(); i++) {
            local += plan.sources[i].kind == FromOld ? list.chunks[i].size : 0;
        }
        EXPECT_EQ(local, plan.localBytes);
    }
}

TEST(ChunkPlan, SourcesPointAtTheBytesToCopy) {
    const std::vector<Old> old = {{1, 20 * KiB, 0}, {2, 30 * KiB, 20 * KiB}};
    // New file: 2, then a fetched chunk, then it again, then 1.
    ChunkList list = newList(
        {{2, 30 * KiB, 0, 0}, {9, 25 * KiB, 1, 0}, {9, 25 * KiB, 1, 0}, {1, 20 * KiB, 0, 0}});
    ChunkPlan plan = planChunks(oldChunks(old), list);
    ASSERT_EQ(4u, plan.sources.size());
    EXPECT_EQ(20 * KiB, plan.sources[0].offset);  // in the old file
    EXPECT_EQ(30 * KiB, plan.sources[2].offset);  // where the new file has its first copy
    EXPECT_EQ(0u, plan.sources[3].offset);
}

// Chunks are chosen over the whole download only when their ranges, a
// round trip of 64 KiB charged to each, and the lists cost less than the
// file, and never with more than maxRangesPerFile requests.
TEST(ChunkPlan, ChunksCostLessOnlyWithFewEnoughRequests) {
    const uint64_t MiB = 1024 * 1024;
    const struct {
        const char* name;
        size_t ranges;
        uint64_t fetchBytes;
        uint64_t listBytes;
        uint64_t fileSize;
        bool chunks;
    } cases[] = {
        {"a patch: a few ranges", 10, 3 * MiB, 100 * KiB, 384 * MiB, true},
        {"scattered chunks whose round trips outweigh what they save", 300, 300 * 16 * KiB,
         10 * KiB, 20 * MiB, false},
        {"a file a byte larger than the ranges and the list", 300, 300 * 16 * KiB, 10 * KiB,
         300 * 16 * KiB + 10 * KiB + 1, false},
        {"cost just below the file", 2, 100, 20, 100 + 20 + 2 * 64 * KiB + 1, true},
        {"cost equal to the file", 2, 100, 20, 100 + 20 + 2 * 64 * KiB, false},
        {"the most ranges a file may take", maxRangesPerFile, maxRangesPerFile * 16 * KiB,
         MiB, 4096 * MiB, true},
        {"one range more", maxRangesPerFile + 1, (maxRangesPerFile + 1) * 16 * KiB, MiB,
         4096 * MiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkPlan plan;
        plan.ranges.resize(c.ranges, PackRange{0, 0, 16 * KiB, 1});
        plan.fetchBytes = c.fetchBytes;
        EXPECT_EQ(c.chunks, chunksCostLess(plan, c.listBytes, c.fileSize));
    }
}

// Packs that hold chunks compressed: what a range fetches, the gaps that
// join ranges and the plan's cost are in stored bytes, while the new file
// is laid out, and earlier copies found, by the chunks' own sizes.
TEST(ChunkPlan, CompressedChunksAreFetchedAndJoinedByTheirStoredBytes) {
    const std::vector<Old> old = {{1, 100 * KiB, 0}, {2, 100 * KiB, 100 * KiB}};
    struct Case {
        const char* name;
        std::vector<New> list;
        std::string kinds;
        std::vector<Range> ranges;
        uint64_t fetchBytes;
        std::vector<uint64_t> offsets;  // of each source
    };
    const Case cases[] = {
        {"compressed neighbours in a pack: one range of their stored bytes",
         {{10, 200 * KiB, 2, 0, 50 * KiB}, {11, 256 * KiB, 2, 50 * KiB, 64 * KiB},
          {1, 100 * KiB, 0, 0}},
         "FFO", {{2, 0, 114 * KiB, 2}}, 114 * KiB, {0, 0, 0}},
        {"a gap of 64 KiB of stored bytes is fetched, one more is skipped",
         {{10, 200 * KiB, 2, 0, 10 * KiB}, {11, 200 * KiB, 2, 74 * KiB, 10 * KiB},
          {12, 200 * KiB, 2, 148 * KiB + 1, 10 * KiB}},
         "FFF", {{2, 0, 84 * KiB, 2}, {2, 148 * KiB + 1, 10 * KiB, 1}}, 94 * KiB,
         {0, 0, 0}},
        {"raw chunks in a raw pack between compressed ones: a range for each pack",
         {{10, 200 * KiB, 2, 0, 20 * KiB}, {11, 30 * KiB, 1, 0}, {12, 40 * KiB, 1, 30 * KiB},
          {13, 200 * KiB, 2, 20 * KiB, 30 * KiB}},
         "FFFF", {{2, 0, 20 * KiB, 1}, {1, 0, 70 * KiB, 2}, {2, 20 * KiB, 30 * KiB, 1}},
         120 * KiB, {0, 0, 0, 0}},
        {"a compressed chunk that repeats: fetched once, copied from where it was written",
         {{2, 100 * KiB, 0, 0}, {10, 250 * KiB, 2, 0, 5 * KiB}, {1, 100 * KiB, 0, 0},
          {10, 250 * KiB, 2, 0, 5 * KiB}},
         "OFOE", {{2, 0, 5 * KiB, 1}}, 5 * KiB, {100 * KiB, 0, 0, 100 * KiB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkList list = newList(c.list);
        ChunkPlan plan = expectPlan(old, list, c.kinds, c.ranges, c.fetchBytes);
        ASSERT_EQ(c.offsets.size(), plan.sources.size());
        uint64_t at = 0;
        for (size_t i = 0; i < plan.sources.size(); i++) {
            if (plan.sources[i].kind != FromFetch) {
                EXPECT_EQ(c.offsets[i], plan.sources[i].offset) << "source " << i;
            }
            // A copy of an earlier chunk comes from bytes already written.
            if (plan.sources[i].kind == FromEarlier) {
                EXPECT_LE(plan.sources[i].offset + list.chunks[i].size, at);
            }
            at += list.chunks[i].size;
        }
        EXPECT_EQ(list.fileSize, at);
    }
}

// A patch of chunks that compress four to one is worth fetching where
// their own sizes would cost more than the file.
TEST(ChunkPlan, CompressedRangesAreWeighedByTheBytesTheyFetch) {
    std::vector<New> chunks;
    for (int i = 0; i < 8; i++) {
        chunks.push_back({10 + i, 256 * KiB, 2, (uint64_t)i * 64 * KiB, 64 * KiB});
    }
    ChunkList list = newList(chunks);
    ChunkPlan plan = planChunks({}, list);
    ASSERT_EQ(1u, plan.ranges.size());
    EXPECT_EQ(512 * KiB, plan.fetchBytes);
    EXPECT_TRUE(chunksCostLess(plan, 1 * KiB, list.fileSize));
    EXPECT_FALSE(chunksCostLess(plan, list.fileSize - 512 * KiB - 64 * KiB, list.fileSize));
}
