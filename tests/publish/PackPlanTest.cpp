#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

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

    // Once the packs have names, the list names each pack it uses once, in
    // the order the file first needs them.
    known.packs = {"old", "p1", "p2", "p3"};
    ChunkList list = makeChunkList(second, plan.places[1], known);
    EXPECT_EQ(1700u, list.fileSize);
    EXPECT_EQ((std::vector<std::string>{"p2", "old", "p1", "p3"}), list.packs);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(i, list.chunks[i].pack);
    }
}
