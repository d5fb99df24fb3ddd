// The running SHA-256 that checks written files: the processor's
// instructions and BCrypt give the same digests, however the bytes are cut.
#include <gtest/gtest.h>

#include <string>

#include "GameServer.h"
#include "TestSupport.h"
#include "net/FileDigest.h"
#include "net/Sha256Stream.h"

namespace {

// Digest of bytes as hex text, fed to the stream in runs of piece bytes. piece must be above 0, or
// the loop would not advance. Empty input skips the loop, so the digest then comes from begin and
// finish alone.
std::string streamed(Sha256Engine engine, const std::string& bytes, size_t piece) {
    Sha256Stream stream;
    EXPECT_TRUE(sha256Begin(stream, engine));
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // The last run is what remains: 1000 bytes in pieces of 64 make fifteen full ones and one
        // of 40.
        size_t part = bytes.size() - at < piece ? bytes.size() - at : piece;
        EXPECT_TRUE(sha256Add(stream, bytes.data() + at, part));
    }
    unsigned char digest[32];
    EXPECT_TRUE(sha256Finish(stream, digest));
    // 64 hex digits for the 32 bytes, and the terminating zero.
    char text[65];
    sha256Text(digest, text);
    return text;
}

}  // namespace

TEST(Sha256Stream, EveryEngineAndCutGivesTheDigestOfTheBytes) {
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              streamed(Sha256Fastest, "abc", 1));
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
              streamed(Sha256Fastest, "", 1));
    // Around the padding's edges (55, 56, 64 bytes), and long runs cut into
    // pieces that straddle blocks.
    const size_t sizes[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 1048576 + 3};
    // The largest piece, 4194304 bytes, exceeds every size above, so it gives each input in a
    // single call.
    const size_t pieces[] = {1, 7, 64, 65, 4096, 1 << 22};
    for (size_t size : sizes) {
        std::string bytes = patternBytes(size, (uint32_t)(size % 97));
        std::string expected = sha256Hex(bytes);
        for (size_t piece : pieces) {
            // Byte by byte the longest input would take over a million calls for each engine.
            if (piece == 1 && size > 4096) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << size << " bytes in pieces of " << piece);
            EXPECT_EQ(expected, streamed(Sha256Fastest, bytes, piece));
            EXPECT_EQ(expected, streamed(Sha256ByBcrypt, bytes, piece));
        }
    }
}

TEST(Sha256Stream, NothingComesFromAStreamNotBegun) {
    Sha256Stream stream;
    unsigned char digest[32];
    EXPECT_FALSE(sha256Add(stream, "a", 1));
    EXPECT_FALSE(sha256Finish(stream, digest));
    ASSERT_TRUE(sha256Begin(stream));
    ASSERT_TRUE(sha256Finish(stream, digest));
    // Finishing ends the stream: a second digest needs a new sha256Begin.
    EXPECT_FALSE(sha256Finish(stream, digest));
}
