/*
 * Tests the chunk list in which each chunk has a stored size beside its decompressed one. Raw
 * lists with the magic VCL2 are encoded, read, written again and broken one rule at a time. Stored
 * sizes decide where chunks lie in a pack, while the file size, the maximum and the chunker's
 * rules go by the decompressed sizes. The plain list's reader and writer run on some of the same
 * data to show where the two formats part.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"
#include "RawChunkList.h"

namespace {

// A raw pack and a compressed one: runs go on by stored sizes, and the
// file goes back to the raw pack.
RawList validCompressed() {
    RawList raw;
    raw.magic = "VCL2";
    raw.withStored = true;
    raw.names = {std::string(64, 'a'), "z"};
    // The fields are pack, offset, sizes and stored sizes. Where the stored sizes are empty the
    // chunks are stored raw, and each stored size equals the size.
    raw.runs = {{0, 0, {65536, 20000}, {}},
                {1, 0, {chunkMaxSize, 30000}, {1000, 29999}},
                {0, 500000, {40000}, {}}};
    raw.packCount = 2;
    // Decompressed bytes are summed here: the chunk of chunkMaxSize counts in full, though only
    // 1000 bytes of it are stored.
    raw.fileSize = 65536 + 20000 + chunkMaxSize + 30000 + 40000;
    raw.chunkCount = 5;
    return raw;
}

bool parsesCompressed(const std::string& bytes, ChunkList& list) {
    return parseCompressedChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

bool parsesCutCompressed(const std::string& bytes) {
    ChunkList list;
    return parseCutCompressedChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

}  // namespace

TEST(CompressedChunkList, WritesAndReadsBackStoredSizesAndOffsets) {
    std::string bytes = encode(validCompressed());
    ChunkList list;
    ASSERT_TRUE(parsesCompressed(bytes, list));
    ASSERT_EQ(5u, list.chunks.size());
    const uint32_t packs[] = {0, 0, 1, 1, 0};
    // Chunk 3 lies at 1000 in pack 1, right after the 1000 stored bytes of chunk 2; by
    // decompressed size it would lie at chunkMaxSize.
    const uint64_t offsets[] = {0, 65536, 0, 1000, 500000};
    const uint32_t stored[] = {65536, 20000, 1000, 29999, 40000};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(packs[i], list.chunks[i].pack) << i;
        EXPECT_EQ(offsets[i], list.chunks[i].packOffset) << i;
        EXPECT_EQ(stored[i], list.chunks[i].stored) << i;
    }
    EXPECT_EQ(chunkMaxSize, list.chunks[2].size);
    EXPECT_TRUE(parsesCutCompressed(bytes));

    std::string written;
    ASSERT_TRUE(formatCompressedChunkList(list, written));
    EXPECT_EQ(bytes, written);

    // Each reader takes only its own list; a plain list reads with every
    // chunk stored raw.
    ChunkList other;
    EXPECT_FALSE(parseChunkList((const unsigned char*)bytes.data(), bytes.size(), other));
    std::string plain = encode(validRaw());
    EXPECT_FALSE(parsesCompressed(plain, other));
    ASSERT_TRUE(parseChunkList((const unsigned char*)plain.data(), plain.size(), other));
    for (const ListedChunk& chunk : other.chunks) {
        EXPECT_EQ(chunk.size, chunk.stored);
    }
    // The plain writer leaves stored sizes out, whatever they hold.
    for (ListedChunk& chunk : other.chunks) {
        chunk.stored = 0;
    }
    ASSERT_TRUE(formatChunkList(other, written));
    EXPECT_EQ(plain, written);

    // The same chunks all stored raw as a compressed list: runs by size.
    RawList allRaw = validRaw();
    allRaw.magic = "VCL2";
    allRaw.withStored = true;
    // Read again because the loop above set the stored sizes to 0, which the compressed writer
    // refuses; the plain reader sets them back to the sizes.
    ASSERT_TRUE(parseChunkList((const unsigned char*)plain.data(), plain.size(), other));
    ASSERT_TRUE(formatCompressedChunkList(other, written));
    EXPECT_EQ(encode(allRaw), written);
}

TEST(CompressedChunkList, RefusesMalformedLists) {
    struct Case {
        const char* name;
        std::function<void(RawList&)> breakIt;
    } cases[] = {
        {"the plain magic", [](RawList& r) { r.magic = "VCL1"; }},
        {"a stored size of 0", [](RawList& r) { r.runs[1].stored[0] = 0; }},
        {"a stored size above the size", [](RawList& r) { r.runs[1].stored[1] = 30001; }},
        {"no stored sizes", [](RawList& r) { r.withStored = false; }},
        {"file size one more", [](RawList& r) { r.fileSize++; }},
        {"one chunk less counted", [](RawList& r) { r.chunkCount--; }},
        {"a chunk above the maximum", [](RawList& r) {
             r.runs[1].sizes[0]++;
             r.fileSize++;
         }},
        {"a pack index out of range", [](RawList& r) { r.runs[2].pack = 2; }},
        {"a run reaching 2^64 by stored sizes", [](RawList& r) {
             // The run stores 1000 + 29999 = 30999 bytes, and UINT64_MAX - 30998 + 30999 is 2^64,
             // one past the largest offset.
             r.runs[1].offset = UINT64_MAX - 30998;
         }},
        {"a byte left over", [](RawList& r) { r.trailing = std::string(1, '\0'); }},
    };
    for (const Case& c : cases) {
        RawList raw = validCompressed();
        c.breakIt(raw);
        ChunkList list;
        EXPECT_FALSE(parsesCompressed(encode(raw), list)) << c.name;
    }
    // The last case but one less: the run ends at 2^64 - 1.
    RawList edge = validCompressed();
    // Counted by decompressed sizes this run would go past 2^64, so accepting it also shows that
    // the stored sizes are the ones added.
    edge.runs[1].offset = UINT64_MAX - 30999;
    ChunkList list;
    EXPECT_TRUE(parsesCompressed(encode(edge), list));

    std::string whole = encode(validCompressed());
    for (size_t length = 0; length < whole.size(); length++) {
        EXPECT_FALSE(parsesCompressed(whole.substr(0, length), list)) << length << " bytes";
    }
}

TEST(CompressedChunkList, WriterRefusesWhatReadersRefuse) {
    ChunkList good;
    ASSERT_TRUE(parsesCompressed(encode(validCompressed()), good));
    struct Case {
        const char* name;
        std::function<void(ChunkList&)> breakIt;
    } cases[] = {
        {"a stored size of 0", [](ChunkList& l) { l.chunks[2].stored = 0; }},
        {"a stored size above the size", [](ChunkList& l) { l.chunks[3].stored = 30001; }},
        {"sizes that miss the file size", [](ChunkList& l) { l.fileSize--; }},
        {"an offset past 2^64 by the stored size", [](ChunkList& l) {
             // Chunk 4 has 40000 stored bytes, so from here it would end at exactly 2^64.
             l.chunks[4].packOffset = UINT64_MAX - 39999;
         }},
    };
    for (const Case& c : cases) {
        ChunkList list = good;
        c.breakIt(list);
        std::string bytes;
        EXPECT_FALSE(formatCompressedChunkList(list, bytes)) << c.name;
    }
}

// The chunker's rules hold for the decompressed sizes: a chunk of the
// minimum size that compresses to a few bytes is a chunk as cut.
TEST(CompressedChunkList, CutReaderJudgesDecompressedSizes) {
    RawList cut = cutRaw(4, 10);
    cut.magic = "VCL2";
    cut.withStored = true;
    for (RawRun& run : cut.runs) {
        // A run here has one chunk, hence one stored size. It is 5, or the size itself if that is
        // smaller, since a stored size above the size is refused; the last chunk of 10 bytes gets
        // 5.
        run.stored = {run.sizes[0] > 5 ? 5u : run.sizes[0]};
    }
    EXPECT_TRUE(parsesCutCompressed(encode(cut)));

    RawList shortMiddle = cut;
    // 6 is still above the 5 stored bytes, so the list stays well-formed and the chunker's minimum
    // is the rule it breaks.
    shortMiddle.runs[1].sizes[0] = 6;
    shortMiddle.fileSize -= chunkMinSize - 6;
    ChunkList list;
    ASSERT_TRUE(parsesCompressed(encode(shortMiddle), list));
    EXPECT_FALSE(parsesCutCompressed(encode(shortMiddle)));
}

TEST(CompressedChunkList, BytesLimitHoldsTheLargestCutList) {
    for (uint32_t lastSize : {1u, 10u, chunkMinSize - 1}) {
        RawList raw = cutRaw(7, lastSize, 255);
        raw.magic = "VCL2";
        raw.withStored = true;
        std::string bytes = encode(raw);
        EXPECT_TRUE(parsesCutCompressed(bytes));
        EXPECT_EQ(bytes.size(), compressedChunkListBytesLimit(raw.fileSize)) << lastSize;
    }
    // Both kinds of list share the cap chunkListMaxBytes, reached here with the largest file size
    // 64 bits can state.
    EXPECT_EQ(chunkListMaxBytes, compressedChunkListBytesLimit(UINT64_MAX));
}
