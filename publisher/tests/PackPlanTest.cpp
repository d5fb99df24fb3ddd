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
// limit, and a file's neighbouring new chunks are read in one piece. (Both
// files are mostly kept chunks, as in a patch.)
TEST(PackPlan, NewChunksGoInFileOrderOnceAndSplit) {
    KnownChunks known;
    ChunkList kept;
    kept.packs = {"old"};
    kept.chunks = {listed('A', 100, 0, 0), listed('B', 200, 0, 100), listed('K', 2000, 0, 300)};
    kept.fileSize = 2300;
    addKnownList(known, kept);

    std::vector<FileChunk> first = {chunkOf('A', 100), chunkOf('C', 300), chunkOf('D', 400),
                                    chunkOf('C', 300), chunkOf('K', 2000)};
    std::vector<FileChunk> second = {chunkOf('E', 500), chunkOf('B', 200), chunkOf('D', 400),
                                     chunkOf('F', 600), chunkOf('K', 2000)};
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
    const ChunkPlace firstPlaces[] = {{0, 0}, {1, 0}, {1, 300}, {1, 0}, {0, 300}};
    const ChunkPlace secondPlaces[] = {{2, 0}, {0, 100}, {1, 300}, {3, 0}, {0, 300}};
    for (size_t i = 0; i < 5; i++) {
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
    EXPECT_EQ(3700u, list.fileSize);
    EXPECT_EQ((std::vector<std::string>{p2, "old", p1, p3}), list.packs);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(i, list.chunks[i].pack);
    }
}

// A file at least half of whose bytes no pack holds is a pack of its own,
// as it is: every chunk of its list lies there, repeats and chunks a kept
// pack holds too. Later files find its chunks there, and the pack that new
// chunks are appended to goes on after it.
TEST(PackPlan, AMostlyNewFileIsAPackOfItsOwn) {
    KnownChunks known;
    ChunkList kept;
    kept.packs = {"old"};
    kept.chunks = {listed('A', 100, 0, 0)};
    kept.fileSize = 100;
    addKnownList(known, kept);

    std::vector<FileChunk> fresh = {chunkOf('A', 100), chunkOf('C', 300), chunkOf('D', 400),
                                    chunkOf('C', 300)};
    std::vector<FileChunk> patched = {chunkOf('C', 300), chunkOf('X', 200), chunkOf('D', 400)};
    std::vector<FileChunk> half = {chunkOf('A', 100), chunkOf('Y', 100)};
    std::vector<FileChunk> later = {chunkOf('C', 300), chunkOf('D', 400), chunkOf('Z', 100)};
    PackPlan plan = planPacks({&fresh, &patched, &half, &later}, known, 1000);

    ASSERT_EQ(3u, plan.packs.size());
    const bool whole[] = {true, false, true};
    const uint64_t sizes[] = {1100, 300, 200};
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(k + 1, plan.packs[k].pack) << k;
        EXPECT_EQ(whole[k], plan.packs[k].wholeFile) << k;
        EXPECT_EQ(sizes[k], plan.packs[k].size) << k;
    }
    ASSERT_EQ(1u, plan.packs[0].pieces.size());
    EXPECT_EQ(0u, plan.packs[0].pieces[0].file);
    EXPECT_EQ(0u, plan.packs[0].pieces[0].fileOffset);
    EXPECT_EQ(1100u, plan.packs[0].pieces[0].size);
    ASSERT_EQ(2u, plan.packs[1].pieces.size());
    EXPECT_EQ(1u, plan.packs[1].pieces[0].file);
    EXPECT_EQ(300u, plan.packs[1].pieces[0].fileOffset);
    EXPECT_EQ(3u, plan.packs[1].pieces[1].file);
    EXPECT_EQ(700u, plan.packs[1].pieces[1].fileOffset);

    const std::vector<std::vector<ChunkPlace>> places = {
        {{1, 0}, {1, 100}, {1, 400}, {1, 800}},
        {{1, 100}, {2, 0}, {1, 400}},
        {{3, 0}, {3, 100}},
        {{1, 100}, {1, 400}, {2, 200}},
    };
    for (size_t file = 0; file < places.size(); file++) {
        ASSERT_EQ(places[file].size(), plan.places[file].size()) << file;
        for (size_t i = 0; i < places[file].size(); i++) {
            EXPECT_EQ(places[file][i].pack, plan.places[file][i].pack) << file << " " << i;
            EXPECT_EQ(places[file][i].offset, plan.places[file][i].offset) << file << " " << i;
        }
    }
    EXPECT_EQ(packNameOf(fresh), known.packs[1]);
    EXPECT_EQ(packNameOf({chunkOf('X', 200), chunkOf('Z', 100)}), known.packs[2]);
    EXPECT_EQ(packNameOf(half), known.packs[3]);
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
