/*
 * Checks the frame arithmetic, the writing, the strict reading and the resume lookup of a
 * compressed object's seek table. The tests build a table by hand and encode it with their own
 * byte writer, then compare those bytes with the module's output or feed them to its parser, so a
 * mistake shared by the module's writer and reader would still show. No data is compressed: the
 * frame sizes are made-up numbers, and the object size is their sum plus the table's length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/SeekTable.h"

namespace {

const uint64_t mib = zstdFrameRawSize;

// A table spelled out field by field, encoded here without the module's
// writer, so that each field can be broken on its own.
struct RawTable {
    uint32_t magic = 0x184D2A5E;
    uint32_t frameSize = 0;
    std::vector<SeekFrame> frames;
    // Kept apart from frames.size(), and encode() does not reconcile the two, so a test can make
    // them disagree.
    uint32_t count = 0;
    unsigned char descriptor = 0;
    uint32_t footerMagic = 0x8F92EAB1;
};

// Shifting gives the low byte first whatever the host's byte order: 33 becomes 33, 0, 0, 0.
void putLittle(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

std::string encode(const RawTable& raw) {
    std::string bytes;
    putLittle(bytes, raw.magic);
    putLittle(bytes, raw.frameSize);
    for (const SeekFrame& frame : raw.frames) {
        putLittle(bytes, frame.compressed);
        putLittle(bytes, frame.raw);
    }
    putLittle(bytes, raw.count);
    bytes += (char)raw.descriptor;
    putLittle(bytes, raw.footerMagic);
    return bytes;
}

// A file of 2.5 MiB in three frames.
const uint64_t fileSize = 2 * mib + mib / 2;

RawTable validRaw() {
    RawTable raw;
    raw.frames = {{300000, (uint32_t)mib}, {1, (uint32_t)mib}, {70000, (uint32_t)(mib / 2)}};
    // Counts only what follows the size field: 8 bytes for each of three frames, then 4 for the
    // count, 1 for the descriptor and 4 for the footer magic, 33 in all. The two leading fields
    // add 8, which gives the 41 bytes of seekTableBytes(3).
    raw.frameSize = 8 * 3 + 9;
    raw.count = 3;
    return raw;
}

// For validRaw() this is 300000 + 1 + 70000 bytes of frames and 41 of table, 370042.
uint64_t objectSizeOf(const RawTable& raw) {
    uint64_t size = encode(raw).size();
    for (const SeekFrame& frame : raw.frames) {
        size += frame.compressed;
    }
    return size;
}

bool parses(const std::string& bytes, uint64_t file, uint64_t object,
            std::vector<SeekFrame>& frames) {
    return parseSeekTable((const unsigned char*)bytes.data(), bytes.size(), file, object,
                          frames);
}

}  // namespace

TEST(SeekTable, FrameCountsAndTableSizes) {
    const struct {
        uint64_t fileSize;
        uint64_t frames;
    } cases[] = {
        {0, 0}, {1, 1}, {mib - 1, 1}, {mib, 1}, {mib + 1, 2}, {10 * mib, 10},
        {(1ull << 40) + 1, (1ull << 20) + 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.frames, seekFrameCount(c.fileSize)) << c.fileSize;
        EXPECT_EQ(8 * c.frames + 17, seekTableBytes(c.frames)) << c.fileSize;
    }
}

TEST(SeekTable, WritesAndReadsBackEveryFrame) {
    RawTable raw = validRaw();
    std::string written;
    formatSeekTable(raw.frames, written);
    EXPECT_EQ(encode(raw), written);
    ASSERT_EQ(seekTableBytes(3), written.size());

    std::vector<SeekFrame> frames;
    ASSERT_TRUE(parses(written, fileSize, objectSizeOf(raw), frames));
    ASSERT_EQ(3u, frames.size());
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(raw.frames[i].compressed, frames[i].compressed) << i;
        EXPECT_EQ(raw.frames[i].raw, frames[i].raw) << i;
    }

    // One frame of exactly 1 MiB, and one of a single byte.
    for (uint32_t size : {(uint32_t)mib, 1u}) {
        // The compressed size is larger than the raw size, which must be accepted. written still
        // holds the previous table, so the parse succeeds only if formatSeekTable replaces the
        // string.
        std::vector<SeekFrame> one = {{size + 13, size}};
        formatSeekTable(one, written);
        EXPECT_TRUE(parses(written, size, size + 13 + written.size(), frames)) << size;
    }
}

TEST(SeekTable, RefusesMalformedTables) {
    struct Case {
        const char* name;
        std::function<void(RawTable&)> breakIt;
        uint64_t fileDelta;
        int64_t objectDelta;
    } cases[] = {
        {"another skippable magic", [](RawTable& r) { r.magic = 0x184D2A5F; }, 0, 0},
        {"a zstd frame's magic", [](RawTable& r) { r.magic = 0xFD2FB528; }, 0, 0},
        {"frame size one more", [](RawTable& r) { r.frameSize++; }, 0, 0},
        {"frame size one less", [](RawTable& r) { r.frameSize--; }, 0, 0},
        {"count one more", [](RawTable& r) { r.count++; }, 0, 0},
        {"count one less", [](RawTable& r) { r.count--; }, 0, 0},
        {"checksums in the descriptor", [](RawTable& r) { r.descriptor = 0x80; }, 0, 0},
        {"a reserved descriptor bit", [](RawTable& r) { r.descriptor = 0x04; }, 0, 0},
        {"another footer magic", [](RawTable& r) { r.footerMagic = 0x8F92EAB0; }, 0, 0},
        {"a frame of no compressed bytes", [](RawTable& r) { r.frames[1].compressed = 0; }, 0,
         -1},
        {"a first frame below 1 MiB", [](RawTable& r) { r.frames[0].raw--; }, 0, 0},
        {"a middle frame above 1 MiB", [](RawTable& r) { r.frames[1].raw++; }, 0, 0},
        {"a last frame one byte short", [](RawTable& r) { r.frames[2].raw--; }, 0, 0},
        {"a last frame one byte long", [](RawTable& r) { r.frames[2].raw++; }, 0, 0},
        {"a file one byte longer", [](RawTable&) {}, 1, 0},
        {"a file a frame longer", [](RawTable&) {}, mib, 0},
        {"an object one byte longer", [](RawTable&) {}, 0, 1},
        {"an object one byte shorter", [](RawTable&) {}, 0, -1},
    };
    for (const Case& c : cases) {
        RawTable raw = validRaw();
        // Taken before the break, so only objectDelta moves it. The frame of no compressed bytes
        // needs -1 to follow the sum of the frames down from 370042 to 370041; otherwise the
        // object size would be wrong as well as the zero.
        uint64_t object = objectSizeOf(raw);
        c.breakIt(raw);
        std::vector<SeekFrame> frames;
        EXPECT_FALSE(parses(encode(raw), fileSize + c.fileDelta, object + c.objectDelta, frames))
            << c.name;
        // frames starts empty, so this catches entries left by a parse that gives up part way.
        EXPECT_TRUE(frames.empty()) << c.name;
    }

    // Bytes that are not exactly the table of this file.
    std::string whole = encode(validRaw());
    uint64_t object = objectSizeOf(validRaw());
    std::vector<SeekFrame> frames;
    // Takes the last bytes of the table, from none to 40 of its 41, so the footer end stays in
    // place and the front is missing.
    for (size_t length = 0; length < whole.size(); length++) {
        EXPECT_FALSE(parses(whole.substr(whole.size() - length), fileSize, object, frames))
            << length << " bytes";
    }
    // The object grows with the extra byte, so its size still adds up and only the table's length
    // is wrong.
    EXPECT_FALSE(parses(std::string(1, '\0') + whole, fileSize, object + 1, frames));
    // A file of 0 bytes is never compressed, so an empty table is refused.
    RawTable empty;
    // With the 8 bytes before it this makes 17, the object size passed below, so the sizes agree
    // and the empty file is what rules the table out.
    empty.frameSize = 9;
    EXPECT_FALSE(parses(encode(empty), 0, 17, frames));
    // A size whose table would not fit its 32-bit frame size field.
    EXPECT_FALSE(parses(whole, UINT64_MAX, UINT64_MAX, frames));
}

TEST(SeekTable, ResumePointIsTheStartOfTheFrameHoldingTheNextByte) {
    const std::vector<SeekFrame> frames = validRaw().frames;
    // A position on a frame border belongs to the frame that starts there: mib gives 300000, and 2
    // * mib gives 300000 + 1. Past the last frame both results stop at the totals, even when
    // rawDone is larger than the file.
    const struct {
        uint64_t rawDone;
        uint64_t rawStart;
        uint64_t compressedStart;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {mib - 1, 0, 0},
        {mib, mib, 300000},
        {mib + 1, mib, 300000},
        {2 * mib, 2 * mib, 300001},
        {fileSize - 1, 2 * mib, 300001},
        // A whole file: the end of the frames.
        {fileSize, fileSize, 370001},
        {fileSize + 5, fileSize, 370001},
    };
    for (const auto& c : cases) {
        // No row expects 7, so an output left unset fails.
        uint64_t rawStart = 7;
        uint64_t compressedStart = 7;
        seekResumePoint(frames, c.rawDone, &rawStart, &compressedStart);
        EXPECT_EQ(c.rawStart, rawStart) << c.rawDone;
        EXPECT_EQ(c.compressedStart, compressedStart) << c.rawDone;
    }
}
