/*
 * Checks the binary chunk list from the reader's and the writer's side. The tests describe a list
 * as a RawList, whose fields can be made to disagree, turn it into bytes with encode and hand
 * these to the readers: the plain one, the one for the head alone, and the one that also applies
 * the chunker's size rules. Lists that were read go back through formatChunkList, so both sides
 * must agree on the bytes and on what to refuse. Broken cases start from a list known to be good,
 * which leaves the change as the cause of a refusal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"
#include "RawChunkList.h"

namespace {

bool parses(const std::string& bytes, ChunkList& list) {
    return parseChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

}  // namespace

TEST(ChunkList, WritesAndReadsBackEveryChunk) {
    RawList raw = validRaw();
    std::string bytes = encode(raw);
    ChunkList list;
    ASSERT_TRUE(parses(bytes, list));
    EXPECT_EQ(raw.fileSize, list.fileSize);
    EXPECT_EQ(raw.names, list.packs);
    ASSERT_EQ(6u, list.chunks.size());
    // Only the first chunk of a run has an offset of its own; the others follow by size: 0 + 65536
    // = 65536, then + 20000 = 85536. The second run moves to pack 1 at 4096, the third returns to
    // pack 0 at 1000000, where a first chunk of 30000 bytes puts the next at 1030000.
    const uint32_t packs[] = {0, 0, 0, 1, 0, 0};
    const uint64_t offsets[] = {0, 65536, 85536, 4096, 1000000, 1030000};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(packs[i], list.chunks[i].pack) << i;
        EXPECT_EQ(offsets[i], list.chunks[i].packOffset) << i;
    }
    // The raw list fills a chunk's hash with one byte made from its size. Chunk 1 holds 20000
    // bytes, and 20000 * 7 + 1 = 140001 has the low byte 225, repeated 32 times.
    EXPECT_EQ(std::string(32, (char)(20000 * 7 + 1)),
              std::string((const char*)list.chunks[1].sha256, 32));

    // The writer groups the same runs and gives the same bytes.
    std::string written;
    ASSERT_TRUE(formatChunkList(list, written));
    EXPECT_EQ(bytes, written);

    // A list with no chunks is just the 20-byte header. It is read into the list that still holds
    // six chunks, so the reader has to drop what was there before.
    ChunkList empty;
    ASSERT_TRUE(formatChunkList(empty, written));
    EXPECT_EQ(20u, written.size());
    EXPECT_TRUE(parses(written, list));
    EXPECT_TRUE(list.chunks.empty());
}

TEST(ChunkList, RefusesMalformedLists) {
    // Several cases adjust a second field to keep the sums right: a chunk one byte above the
    // maximum also adds one to the file size, which leaves the maximum as the rule broken. The run
    // at UINT64_MAX - 69999 holds 70000 bytes and would end at 2^64, one more than 64 bits can
    // hold.
    struct Case {
        const char* name;
        std::function<void(RawList&)> breakIt;
    } cases[] = {
        {"another magic", [](RawList& r) { r.magic = "VCL2"; }},
        {"file size one more", [](RawList& r) { r.fileSize++; }},
        {"file size one less", [](RawList& r) { r.fileSize--; }},
        {"one chunk more counted", [](RawList& r) { r.chunkCount++; }},
        {"one chunk less counted", [](RawList& r) { r.chunkCount--; }},
        {"chunk count beyond the bytes", [](RawList& r) { r.chunkCount = 0xFFFFFFFF; }},
        {"no packs for the chunks", [](RawList& r) { r.packCount = 0; r.names.clear(); }},
        {"more packs than chunks", [](RawList& r) {
             // Six chunks can use at most six packs. The count and the names grow to 7 together,
             // so they agree and the surplus pack is what is wrong.
             r.packCount = 7;
             r.names.resize(7, "p");
         }},
        {"an empty pack name", [](RawList& r) { r.names[1] = ""; }},
        {"a pack name with a slash", [](RawList& r) { r.names[1] = "../x"; }},
        {"a pack name with a dot", [](RawList& r) { r.names[1] = "x.pack"; }},
        {"a pack name with a space", [](RawList& r) { r.names[1] = "a b"; }},
        {"a pack index out of range", [](RawList& r) { r.runs[1].pack = 2; }},
        {"a run of no chunks", [](RawList& r) { r.runs.push_back({0, 0, {}}); }},
        {"a run beyond the chunk count", [](RawList& r) { r.chunkCount--; r.fileSize--; r.runs[1].sizes = {1, 1}; }},
        {"a chunk of 0 bytes", [](RawList& r) { r.runs[1].sizes[0] = 0; r.fileSize--; }},
        {"a chunk above the maximum", [](RawList& r) { r.runs[0].sizes[2]++; r.fileSize++; }},
        {"a run past the end of 64-bit offsets", [](RawList& r) { r.runs[1].offset = UINT64_MAX; }},
        {"a run reaching 2^64 exactly", [](RawList& r) { r.runs[2].offset = UINT64_MAX - 69999; }},
        {"a byte left over", [](RawList& r) { r.trailing = std::string(1, '\0'); }},
    };
    for (const Case& c : cases) {
        RawList raw = validRaw();
        c.breakIt(raw);
        ChunkList list;
        EXPECT_FALSE(parses(encode(raw), list)) << c.name;
    }

    // Every cut short of the whole list.
    std::string whole = encode(validRaw());
    for (size_t length = 0; length < whole.size(); length++) {
        ChunkList list;
        EXPECT_FALSE(parses(whole.substr(0, length), list)) << length << " bytes";
    }

    // A list beyond what the launcher fetches, even a well-formed one.
    RawList huge;
    huge.names = {"p"};
    huge.packCount = 1;
    // A chunk's entry takes 36 bytes. The division drops at most 35 bytes, while the 20-byte
    // header and the 16-byte head of the run add 36, so the encoded list is over chunkListMaxBytes
    // whatever that limit is.
    huge.runs = {{0, 0, std::vector<uint32_t>(chunkListMaxBytes / 36, 1)}};
    huge.chunkCount = (uint32_t)huge.runs[0].sizes.size();
    huge.fileSize = huge.chunkCount;
    ChunkList list;
    EXPECT_FALSE(parses(encode(huge), list));
    // The same list with 100000 chunks, about 3.6 MB, is taken, which shows that size alone caused
    // the refusal above. The file size equals the chunk count because every chunk is 1 byte long.
    huge.runs[0].sizes.resize(100000);
    huge.chunkCount = huge.runs[0].sizes.size();
    huge.fileSize = huge.chunkCount;
    EXPECT_TRUE(parses(encode(huge), list));
}

// The writer refuses what the reader would, so a publisher never serves a
// list that every launcher throws away.
TEST(ChunkList, WriterRefusesWhatReadersRefuse) {
    ChunkList good;
    ASSERT_TRUE(parses(encode(validRaw()), good));
    struct Case {
        const char* name;
        std::function<void(ChunkList&)> breakIt;
    } cases[] = {
        {"sizes that miss the file size", [](ChunkList& l) { l.fileSize++; }},
        {"a chunk of 0 bytes", [](ChunkList& l) { l.chunks[3].size = 0; }},
        {"a chunk above the maximum", [](ChunkList& l) { l.chunks[2].size++; }},
        {"a pack index out of range", [](ChunkList& l) { l.chunks[0].pack = 2; }},
        {"a pack name with a dot", [](ChunkList& l) { l.packs[0] = "a.b"; }},
        {"no packs", [](ChunkList& l) { l.packs.clear(); }},
        {"an offset past 2^64", [](ChunkList& l) { l.chunks[5].packOffset = UINT64_MAX; }},
    };
    for (const Case& c : cases) {
        ChunkList list = good;
        c.breakIt(list);
        std::string bytes;
        EXPECT_FALSE(formatChunkList(list, bytes)) << c.name;
    }
}

// Seeded random damage: refused, or read into a list that keeps every
// promise of the reader.
TEST(ChunkList, RandomDamageIsRefusedOrConsistent) {
    std::string whole = encode(validRaw());
    std::mt19937 random(1414);
    for (int round = 0; round < 20000; round++) {
        std::string bytes = whole;
        // One to four bits are flipped. Two flips can hit the same bit and cancel out, and a flip
        // inside a hash leaves a well-formed list, so a round that parses is no error by itself.
        int flips = 1 + (int)(random() % 4);
        for (int i = 0; i < flips; i++) {
            bytes[random() % bytes.size()] ^= (char)(1 << (random() % 8));
        }
        // A buffer of exactly the list's length lets a memory checker catch a read past the end; a
        // std::string has a terminating zero there that would hide it.
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());
        ChunkList list;
        if (!parseChunkList(exact.data(), exact.size(), list)) {
            continue;
        }
        uint64_t total = 0;
        for (const ListedChunk& chunk : list.chunks) {
            ASSERT_LT(chunk.pack, list.packs.size());
            ASSERT_GE(chunk.size, 1u);
            ASSERT_LE(chunk.size, chunkMaxSize);
            total += chunk.size;
        }
        ASSERT_EQ(list.fileSize, total);
        std::string again;
        ASSERT_TRUE(formatChunkList(list, again));
    }
}

// The head read from the first bytes of a list, as the launcher fetches
// them: enough bytes give the sizes, the packs and the first run.
TEST(ChunkList, HeadFromTheFirstBytes) {
    const RawList several = validRaw();
    RawList one = validRaw();
    one.runs = {{1, 4096, {65536, 20000}}};
    one.fileSize = 85536;
    one.chunkCount = 2;
    RawList badPack = one;
    badPack.runs[0].pack = 2;
    RawList emptyList;
    // The 20-byte header, the two pack names in 65 and 6 bytes, and the 16-byte head of the first
    // run. No chunk entry follows, so the head reader must not insist on the chunks that are
    // announced; one byte less cuts into the run's head and is refused.
    const std::string headOfSeveral = encode(several).substr(0, 20 + 65 + 6 + 16);
    const struct {
        const char* name;
        std::string bytes;
        bool parses;
        uint32_t firstCount;
        uint64_t firstOffset;
    } cases[] = {
        {"one run, whole", encode(one), true, 2, 4096},
        {"one run, head only", encode(one).substr(0, 20 + 65 + 6 + 16), true, 2, 4096},
        {"several runs, head only", headOfSeveral, true, 3, 0},
        {"first run cut short", headOfSeveral.substr(0, headOfSeveral.size() - 1), false, 0, 0},
        {"pack names cut short", headOfSeveral.substr(0, 60), false, 0, 0},
        {"pack index out of range", encode(badPack), false, 0, 0},
        {"no chunks", encode(emptyList), false, 0, 0},
        {"not a list", std::string("VCL2") + encode(one).substr(4), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkListHead head;
        ASSERT_EQ(c.parses, parseChunkListHead((const unsigned char*)c.bytes.data(),
                                               c.bytes.size(), head));
        if (!c.parses) {
            continue;
        }
        EXPECT_EQ(c.firstCount, head.firstCount);
        EXPECT_EQ(c.firstOffset, head.firstOffset);
        EXPECT_EQ(several.names, head.packs);
    }
    ChunkListHead head;
    std::string bytes = encode(one);
    ASSERT_TRUE(parseChunkListHead((const unsigned char*)bytes.data(), bytes.size(), head));
    EXPECT_EQ(85536u, head.fileSize);
    EXPECT_EQ(2u, head.chunkCount);
    EXPECT_EQ(1u, head.firstPack);
}

namespace {

bool parsesCut(const std::string& bytes) {
    ChunkList list;
    return parseCutChunkList((const unsigned char*)bytes.data(), bytes.size(), list);
}

}  // namespace

// What the launcher takes from a server: only lists the chunker can have
// cut. Each case is a well-formed list that the plain reader takes.
TEST(ChunkList, CutReaderRefusesWhatTheChunkerNeverCuts) {
    const struct {
        const char* name;
        std::function<void(RawList&)> change;
        bool cut;
    } cases[] = {
        {"as cut", [](RawList&) {}, true},
        {"a last chunk of 1 byte", [](RawList& r) {
             // The last chunk had 10 bytes, so the file size falls by 9. It may be below the
             // minimum because the file ends there.
             r.runs.back().sizes[0] = 1;
             r.fileSize -= 9;
         }, true},
        {"a chunk of 1 byte in the middle", [](RawList& r) {
             r.runs[1].sizes[0] = 1;
             r.fileSize -= chunkMinSize - 1;
         }, false},
        {"a chunk one byte below the minimum first", [](RawList& r) {
             r.runs[0].sizes[0]--;
             r.fileSize--;
         }, false},
        {"one chunk more than the file size allows", [](RawList& r) {
             // A first chunk of fileSize - 5 bytes and five of 1 byte keep the sum but make six
             // chunks, one more than this size allows.
             uint32_t first = (uint32_t)(r.fileSize - 5);
             r.runs = {{0, 0, {first, 1, 1, 1, 1, 1}}};
             r.chunkCount = 6;
         }, false},
        {"a single chunk below the minimum: a whole small file", [](RawList& r) {
             r = RawList();
             r.names = {"p"};
             r.packCount = 1;
             r.chunkCount = 1;
             r.runs = {{0, 0, {100}}};
             r.fileSize = 100;
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawList raw = cutRaw(4, 10);
        c.change(raw);
        std::string bytes = encode(raw);
        ChunkList list;
        // Without this, a refusal below could come from a badly built case instead of the
        // chunker's rules.
        ASSERT_TRUE(parses(bytes, list)) << "the case is not a well-formed list";
        EXPECT_EQ(c.cut, parsesCut(bytes));
    }

    // A header that claims more chunks than the size allows is refused
    // whatever follows it.
    RawList header = cutRaw(4, 10);
    header.chunkCount = (uint32_t)chunkCountLimit(header.fileSize) + 1;
    header.runs.clear();
    // Zeros worth 52 bytes for every claimed chunk leave room for a 16-byte run head and a 36-byte
    // entry each, so the list is not refused for being too short.
    header.trailing = std::string(header.chunkCount * 52, '\0');
    EXPECT_FALSE(parsesCut(encode(header)));
    // A remainder counts as one more chunk: five minimum chunks and 10 bytes allow 6, and a file
    // below the minimum allows 1.
    EXPECT_EQ(6u, chunkCountLimit(5 * (uint64_t)chunkMinSize + 10));
    EXPECT_EQ(1u, chunkCountLimit(chunkMinSize - 1));
}

// The most bytes a list of a file can take is what the largest cut list
// of that size takes: as many chunks as the size allows, each a run of a
// pack of its own with a name of 255 bytes.
TEST(ChunkList, BytesLimitHoldsTheLargestCutList) {
    // A last chunk of 1 byte takes as much of the list as one just below the minimum, so the limit
    // has to be met to the byte at both ends of that range.
    for (uint32_t lastSize : {1u, 10u, chunkMinSize - 1}) {
        RawList raw = cutRaw(7, lastSize, 255);
        ASSERT_EQ(chunkCountLimit(raw.fileSize), raw.chunkCount);
        std::string bytes = encode(raw);
        EXPECT_TRUE(parsesCut(bytes));
        EXPECT_EQ(bytes.size(), chunkListBytesLimit(raw.fileSize)) << lastSize;
    }
    EXPECT_EQ(chunkListMaxBytes, chunkListBytesLimit(UINT64_MAX));
    EXPECT_LT(chunkListBytesLimit(1ull << 30), 21u * 1000 * 1000);
}
