#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Digest.h"
#include "PackPlan.h"

namespace {

FileChunk chunkOf(char name, uint32_t size) {
    FileChunk chunk;
    memset(chunk.sha256, name, 32);
    chunk.size = size;
    return chunk;
}

ListedChunk listed(char name, uint32_t size, uint32_t pack, uint64_t offset) {
    ListedChunk chunk;
    memset(chunk.sha256, name, 32);
    chunk.size = size;
    chunk.pack = pack;
    chunk.packOffset = offset;
    return chunk;
}

}  // namespace

// Chunks a kept pack holds are taken from it; new ones go into new packs in
// file order, each once, the pack split where the next chunk would pass the
// limit, and a file's neighbouring new chunks are read in one piece.
TEST(PackPlan, NewChunksGoInFileOrderOnceAndSplit) {
    KnownChunks known;
    ChunkList kept;
    kept.packs = {"old"};
    kept.chunks = {listed('A', 100, 0, 0), listed('B', 200, 0, 100)};
    kept.fileSize = 300;
    addKnownList(known, kept);

    std::vector<FileChunk> first = {chunkOf('A', 100), chunkOf('C', 300), chunkOf('D', 400),
                                    chunkOf('C', 300)};
    std::vector<FileChunk> second = {chunkOf('E', 500), chunkOf('B', 200), chunkOf('D', 400),
                                     chunkOf('F', 600)};
    PackPlan plan = planPacks({&first, &second}, known, 1000);

    ASSERT_EQ(3u, plan.packs.size());
    const uint64_t sizes[] = {700, 500, 600};
    const PackPiece pieces[] = {{0, 100, 700}, {1, 0, 500}, {1, 1100, 600}};
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(k + 1, plan.packs[k].pack);
        EXPECT_EQ(sizes[k], plan.packs[k].size);
        ASSERT_EQ(1u, plan.packs[k].pieces.size()) << k;
        EXPECT_EQ(pieces[k].file, plan.packs[k].pieces[0].file) << k;
        EXPECT_EQ(pieces[k].fileOffset, plan.packs[k].pieces[0].fileOffset) << k;
        EXPECT_EQ(pieces[k].size, plan.packs[k].pieces[0].size) << k;
    }
    const ChunkPlace firstPlaces[] = {{0, 0}, {1, 0}, {1, 300}, {1, 0}};
    const ChunkPlace secondPlaces[] = {{2, 0}, {0, 100}, {1, 300}, {3, 0}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(firstPlaces[i].pack, plan.places[0][i].pack) << i;
        EXPECT_EQ(firstPlaces[i].offset, plan.places[0][i].offset) << i;
        EXPECT_EQ(secondPlaces[i].pack, plan.places[1][i].pack) << i;
        EXPECT_EQ(secondPlaces[i].offset, plan.places[1][i].offset) << i;
    }

    // Each new pack is named by its chunk table; the list names each pack
    // it uses once, in the order the file first needs them.
    const std::string p1 = packNameOf({chunkOf('C', 300), chunkOf('D', 400)});
    const std::string p2 = packNameOf({chunkOf('E', 500)});
    const std::string p3 = packNameOf({chunkOf('F', 600)});
    EXPECT_EQ((std::vector<std::string>{"old", p1, p2, p3}), known.packs);
    ChunkList list = makeChunkList(second, plan.places[1], known);
    EXPECT_EQ(1700u, list.fileSize);
    EXPECT_EQ((std::vector<std::string>{p2, "old", p1, p3}), list.packs);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(i, list.chunks[i].pack);
    }
}

// The name is the SHA-256 of each chunk's SHA-256 and little-endian u32
// size in pack order: the same table gives the same name, any other table
// another.
TEST(PackPlan, PackNameIsTheSha256OfItsChunkTable) {
    std::string table = std::string(32, 'C') + std::string("\x2c\x01\x00\x00", 4) +
                        std::string(32, 'D') + std::string("\x04\x03\x02\x01", 4);
    Digest sha256;
    ASSERT_TRUE(digestBegin(sha256, DigestSha256));
    ASSERT_TRUE(digestAdd(sha256, table.data(), table.size()));
    const std::string expected = digestFinishHex(sha256);
    ASSERT_EQ(64u, expected.size());

    EXPECT_EQ(expected, packNameOf({chunkOf('C', 300), chunkOf('D', 0x01020304)}));
    EXPECT_NE(expected, packNameOf({chunkOf('D', 0x01020304), chunkOf('C', 300)}));
    EXPECT_NE(expected, packNameOf({chunkOf('C', 301), chunkOf('D', 0x01020304)}));
}
