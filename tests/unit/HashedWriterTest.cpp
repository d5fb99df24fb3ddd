// The writer behind a chunked build: what it writes and the digest it gives
// while its flushing thread writes the file out under it.
#include <gtest/gtest.h>

#include <string>

#include "net/FileDigest.h"
#include "update/HashedWriter.h"
#include "GameServer.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

std::string hex16(const unsigned char* md5) {
    char text[33];
    for (int i = 0; i < 16; i++) {
        snprintf(text + 2 * i, 3, "%02x", md5[i]);
    }
    return text;
}

}  // namespace

// Appends of odd sizes, copies from another file and from the file's own
// start, in small or big blocks, with a flush asked for every few blocks or
// never: the same bytes and the digest of exactly those bytes.
TEST(HashedWriter, FlushesOnTheWayWithoutChangingWhatItWrites) {
    const uint64_t MiB = 1048576;
    resetForTest();
    TempFolder folder;
    std::string source = patternBytes(9 * MiB + 77, 3);
    std::wstring sourcePath = folder.file(L"old.pak");
    ASSERT_TRUE(writeFileBytes(sourcePath, source));
    ScopedHandle from(CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, from.handle);

    struct Case {
        size_t block;
        uint64_t flushStep;
        bool withSha256 = false;
    } cases[] = {{64 * 1024, MiB},
                 {writerBlockBytes, 5 * MiB},
                 {writerBlockBytes, writerFlushStep},
                 {64 * 1024, MiB, true},
                 {writerBlockBytes, 5 * MiB, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.flushStep << " " << c.withSha256);
        std::wstring path = folder.file(L"new.pak.tarndl");
        ScopedHandle out(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, out.handle);
        std::string expected;
        unsigned char md5[16];
        unsigned char sha256[32];
        {
            HashedWriter writer(out.handle, c.block, c.flushStep, c.withSha256);
            for (int i = 0; i < 24; i++) {
                std::string piece = patternBytes(12345 + 40001 * i, 10 + i);
                ASSERT_TRUE(writerAppend(writer, piece.data(), piece.size()));
                expected += piece;
                uint64_t at = (i * 131071ull) % (source.size() - 300000);
                ASSERT_TRUE(writerCopy(writer, from.handle, at, 300000, nullptr));
                expected += source.substr((size_t)at, 300000);
            }
            // A repeat of the file's own start, read back once flushed.
            ASSERT_TRUE(writerFlush(writer));
            ASSERT_TRUE(writerCopy(writer, out.handle, 1000, 2 * MiB, nullptr));
            expected += expected.substr(1000, 2 * MiB);
            // The SHA-256 comes only from a writer that was asked for it.
            ASSERT_EQ(c.withSha256, writerFinish(writer, md5, sha256));
            if (!c.withSha256) {
                ASSERT_TRUE(writerFinish(writer, md5));
            }
        }
        out.close();
        std::string written;
        ASSERT_TRUE(readFileBytes(path, &written));
        EXPECT_TRUE(written == expected) << "the file differs from what was written";
        EXPECT_EQ(md5Hex(expected), hex16(md5));
        if (c.withSha256) {
            char text[65];
            sha256Text(sha256, text);
            EXPECT_EQ(sha256Hex(expected), text);
        }
    }
}
