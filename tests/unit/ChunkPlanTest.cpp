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
    list.packs = {"p0", "p1"};
    for (const New& c : chunks) {
        ListedChunk chunk;
        nameChunk(chunk.sha256, c.id);
        chunk.size = c.size;
        chunk.pack = c.pack;
        chunk.packOffset = c.packOffset;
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
        ChunkPlan plan = planChunks(oldChunks(old), list);
        EXPECT_EQ(c.kinds, kinds(plan));
        EXPECT_EQ(c.ranges, ranges(plan));
        EXPECT_EQ(c.fetchBytes, plan.fetchBytes);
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
