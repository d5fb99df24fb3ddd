// A compressed chunk gives back its bytes only when it is one whole zstd
// frame of exactly the chunk's size.
#include <gtest/gtest.h>

#include <zstd.h>

#include <string>
#include <vector>

#include "ChunkedSite.h"
#include "update/ChunkDecompress.h"

namespace {

std::string compressed(const std::string& bytes) {
    std::string frame(ZSTD_compressBound(bytes.size()), '\0');
    size_t made = ZSTD_compress(&frame[0], frame.size(), bytes.data(), bytes.size(), 3);
    EXPECT_FALSE(ZSTD_isError(made));
    frame.resize(made);
    return frame;
}

}  // namespace

TEST(ChunkDecompress, TakesOnlyOneFrameOfExactlyTheChunksSize) {
    const std::string chunk = textBytes(200000, 3);
    const std::string frame = compressed(chunk);
    ASSERT_LT(frame.size(), chunk.size());
    // A skippable frame: a valid zstd stream that gives no bytes.
    const std::string skippable("\x50\x2a\x4d\x18\x04\x00\x00\x00" "abcd", 12);
    struct Case {
        const char* name;
        std::string stored;
        size_t size;
        bool taken;
    };
    const Case cases[] = {
        {"the frame", frame, chunk.size(), true},
        {"a byte after the frame", frame + "x", chunk.size(), false},
        {"the frame cut short", frame.substr(0, frame.size() - 1), chunk.size(), false},
        {"two frames", frame + frame, 2 * chunk.size(), false},
        {"a chunk one byte larger than the frame gives", frame, chunk.size() + 1, false},
        {"a chunk one byte smaller than the frame gives", frame, chunk.size() - 1, false},
        {"a skippable frame", skippable, 4, false},
        {"bytes that are no frame", chunk.substr(0, 1000), 1000, false},
        {"nothing", std::string(), 1, false},
    };
    ChunkDecoder decoder;  // one for every case, as for a file's chunks
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out(c.size + 16, 0xee);
        bool taken = decompressChunk(decoder, (const unsigned char*)c.stored.data(),
                                     c.stored.size(), out.data(), c.size);
        EXPECT_EQ(c.taken, taken);
        if (taken) {
            EXPECT_TRUE(std::string(out.begin(), out.begin() + c.size) == chunk);
        }
        // Nothing is written past the chunk's size.
        for (size_t i = c.size; i < out.size(); i++) {
            ASSERT_EQ(0xee, out[i]) << "byte " << i;
        }
    }
}
