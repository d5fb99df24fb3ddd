// Cutting a local file on several threads gives exactly the chunks of one
// pass from its start, with their SHA-256.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "net/BcryptHash.h"
#include "protocol/Chunker.h"
#include "update/LocalChunks.h"

namespace {

const size_t MiB = 1048576;

// The chunks one pass of the chunker over the bytes makes.
std::vector<LocalChunk> expectedChunks(const std::string& bytes) {
    std::vector<LocalChunk> chunks;
    uint64_t at = 0;
    for (uint32_t size : chunkSizes((const unsigned char*)bytes.data(), bytes.size())) {
        LocalChunk chunk;
        chunk.offset = at;
        chunk.size = size;
        sha256Of(bytes.data() + at, size, chunk.sha256);
        chunks.push_back(chunk);
        at += size;
    }
    return chunks;
}

void expectSameChunks(const std::vector<LocalChunk>& want, const std::vector<LocalChunk>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_EQ(want[i].offset, got[i].offset) << "chunk " << i;
        ASSERT_EQ(want[i].size, got[i].size) << "chunk " << i;
        ASSERT_EQ(0, memcmp(want[i].sha256, got[i].sha256, 32)) << "chunk " << i;
    }
}

}  // namespace

TEST(LocalChunks, EveryThreadCountCutsLikeOnePass) {
    resetForTest();
    TempFolder folder;
    // Zeros cut only at the maximum size, from wherever a stretch starts:
    // a stretch that begins inside them never falls into step with the
    // true cuts until the zeros end, or at all when they run to the end.
    std::string mixed = patternBytes(50 * MiB + 12345, 7);
    memset(&mixed[20 * MiB], 0, 15 * MiB);
    std::string zerosToTheEnd = patternBytes(50 * MiB + 777, 8);
    memset(&zerosToTheEnd[10 * MiB], 0, zerosToTheEnd.size() - 10 * MiB);
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"random", patternBytes(50 * MiB + 12345, 6)},
        {"zeros across a stretch start", mixed},
        {"zeros to the end", zerosToTheEnd},
        {"shorter than a chunk", patternBytes(9000, 9)},
        {"empty", ""},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::wstring path = folder.file(L"old.pak");
        ASSERT_TRUE(writeFileBytes(path, file.bytes));
        std::vector<LocalChunk> want = expectedChunks(file.bytes);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(threads);
            std::vector<LocalChunk> got;
            ASSERT_TRUE(cutLocalFile(path.c_str(), file.bytes.size(), got, nullptr, threads));
            expectSameChunks(want, got);
        }
    }
}

TEST(LocalChunks, ShortFileOrStopFails) {
    resetForTest();
    TempFolder folder;
    std::wstring path = folder.file(L"old.pak");
    ASSERT_TRUE(writeFileBytes(path, patternBytes(40 * MiB)));
    std::vector<LocalChunk> chunks;
    EXPECT_FALSE(cutLocalFile(path.c_str(), 40 * MiB + 1, chunks, nullptr, 2));
    EXPECT_FALSE(cutLocalFile(folder.file(L"missing.pak").c_str(), 40 * MiB, chunks, nullptr, 2));
    CancelToken cancel;
    cancelRun(&cancel);
    EXPECT_FALSE(cutLocalFile(path.c_str(), 40 * MiB, chunks, &cancel, 2));
}
