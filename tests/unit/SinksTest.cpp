/*
 * Checks the two receivers of downloaded chunks: memorySink, which collects a body in a growing
 * block, and fileSink, which writes to a file handle and adds to the shared launcher counters.
 * Both return 1 to go on and 0 to refuse. Most tests call them directly with chunks of their own;
 * the last one lets httpGet feed fileSink from a loopback server. The file tests replace the
 * sink's clock and count the repaint messages that reach a MessageWindow.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "app/WindowProgress.h"
#include "net/Sinks.h"
#include "MessageWindow.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

// Feeds body to memorySink in pieces of at most chunk bytes, checking the
// terminator after every call; returns the last call's result.
int feedMemorySink(TransferBuffer* buffer, const std::string& body, size_t size, size_t chunk,
                   std::vector<uint64_t>* capacities) {
    // Stays 1 when size is 0. A refusal does not stop the loop, so the result describes the last
    // chunk only.
    int result = 1;
    for (size_t at = 0; at < size; at += chunk) {
        uint32_t n = (uint32_t)std::min(chunk, size - at);
        result = memorySink((const unsigned char*)body.data() + at, n, buffer);
        EXPECT_EQ(0, buffer->data[buffer->size]) << at;
        // The terminator sits at data[size], outside the counted bytes, so the block needs room
        // for size + 1.
        EXPECT_LE(buffer->size + 1, buffer->capacity);
        // Notes a capacity only when it differs from the last one, so the list holds one entry per
        // growth.
        if (capacities && (capacities->empty() || capacities->back() != buffer->capacity)) {
            capacities->push_back(buffer->capacity);
        }
    }
    return result;
}

// The tests move this by hand before a call, so the time between two chunks is exact and no test
// has to sleep.
DWORD fakeTick = 0;
DWORD readFakeTick() {
    return fakeTick;
}

}  // namespace

TEST(MemorySink, GrowsToTwiceTheNeedAndStaysTerminated) {
    TransferBuffer buffer = {};
    std::vector<uint64_t> capacities;
    const std::string body = patternBytes(7 * 65536);
    EXPECT_EQ(1, feedMemorySink(&buffer, body, body.size(), 65536, &capacities));
    // Chunk 1 needs 65537 bytes with the terminator and gets 131074. Chunk 2 needs 131073 and
    // fits. Chunk 3 needs 196609 and gets 393218, which lasts through chunk 6, and chunk 7 needs
    // 458753 and gets 917506.
    EXPECT_EQ((std::vector<uint64_t>{131074, 393218, 917506}), capacities);
    EXPECT_EQ(body.size(), buffer.size);
    EXPECT_EQ(0, memcmp(body.data(), buffer.data, body.size()));
    free(buffer.data);

    // Odd chunk sizes, including single bytes and zero bytes in the body.
    TransferBuffer small = {};
    const std::string text("a\0b\0c", 5);
    EXPECT_EQ(1, feedMemorySink(&small, text, text.size(), 1, nullptr));
    EXPECT_EQ(5u, small.size);
    // Six bytes, so the terminator after the five of the body is compared too.
    EXPECT_EQ(0, memcmp(text.data(), small.data, 6));
    free(small.data);
}

TEST(MemorySink, RefusesBodiesOf64MiBOrMore) {
    const uint64_t limit = 67108864;
    struct Case {
        uint64_t size;
        int lastResult;
    };
    // The limit is 1024 chunks of 65536. One byte less makes the last chunk 65535 bytes long, and
    // that body still passes.
    const Case cases[] = {{limit - 1, 1}, {limit, 0}};
    const std::string body = patternBytes((size_t)limit);
    for (const Case& c : cases) {
        TransferBuffer buffer = {};
        std::vector<uint64_t> capacities;
        EXPECT_EQ(c.lastResult,
                  feedMemorySink(&buffer, body, (size_t)c.size, 65536, &capacities))
            << c.size;
        // The chunk that reaches the limit is still stored and terminated.
        EXPECT_EQ(c.size, buffer.size);
        EXPECT_EQ(0, memcmp(body.data(), buffer.data, (size_t)c.size));
        // The block grows at chunks 1, 3, 7, 15 and so on up to 1023, which makes ten; the last
        // growth has room for 2046 chunks, so chunk 1024 fits in both cases.
        EXPECT_EQ(10u, capacities.size()) << c.size;
        free(buffer.data);
    }
}

TEST(MemorySink, RefusesTheChunkWhenTheBlockCannotGrow) {
    // A block that claims a size no allocator can double: the growth fails
    // for real and the sink must refuse without touching the block.
    TransferBuffer buffer = {};
    buffer.data = (unsigned char*)malloc(16);
    memcpy(buffer.data, "kept", 5);
    buffer.size = 0x3FFFFFFFFFFFFFF0ull;
    // Leaves no spare byte, so the chunk must grow the block. Twice the need is
    // 0x8000000000000062, which still fits 64 bits, so the request is huge rather than wrapped to
    // a small one.
    buffer.capacity = buffer.size + 1;
    const unsigned char chunk[64] = {1};
    EXPECT_EQ(0, memorySink(chunk, sizeof(chunk), &buffer));
    EXPECT_EQ(0x3FFFFFFFFFFFFFF0ull, buffer.size);
    EXPECT_EQ(0x3FFFFFFFFFFFFFF1ull, buffer.capacity);
    // The old block must stay valid after the failed growth, because its owner still reads and
    // frees it.
    EXPECT_STREQ("kept", (const char*)buffer.data);
    free(buffer.data);
}

class FileSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that the reset cannot undo the window and clock set after it.
        resetForTest();
        launcher.mainWindow = window.handle;
        sinkTickSource = readFakeTick;
    }
    MessageWindow window;
    TempFolder folder;
};

TEST_F(FileSinkTest, AppendsAndCountsEveryChunk) {
    ScopedHandle file;
    file.handle = CreateFileW(folder.file(L"game.pak.tarndl").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
    // Two different starting values show that the sink adds to each counter and does not overwrite
    // or mix them.
    launcher.fileBytesDone = 100;
    launcher.totalBytesDone = 1000;
    const std::string body = patternBytes(200000);
    for (size_t at = 0; at < body.size(); at += 65536) {
        // 200000 bytes make three full chunks and a last one of 3392.
        uint32_t n = (uint32_t)std::min<size_t>(65536, body.size() - at);
        EXPECT_EQ(1, fileSink((const unsigned char*)body.data() + at, n, &file.handle));
    }
    // The file was opened without sharing, so it must be closed before it can be read back.
    file.close();
    EXPECT_EQ(100u + 200000u, launcher.fileBytesDone);
    EXPECT_EQ(1000u + 200000u, launcher.totalBytesDone);
    std::string written;
    ASSERT_TRUE(readFileBytes(folder.file(L"game.pak.tarndl"), &written));
    EXPECT_TRUE(written == body);
}

TEST_F(FileSinkTest, FailedOrShortWriteCountsNothing) {
    ASSERT_TRUE(writeFileBytes(folder.file(L"readonly.bin"), "x"));
    ScopedHandle readOnly;
    // Opened for reading only, so WriteFile fails outright on this handle.
    readOnly.handle = CreateFileW(folder.file(L"readonly.bin").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, readOnly.handle);

    // A non-blocking pipe with a small buffer and nobody reading takes only
    // part of a chunk.
    wchar_t name[128];
    swprintf(name, 128, L"\\\\.\\pipe\\velmora-sink-%lu", GetCurrentProcessId());
    ScopedHandle pipe;
    pipe.handle = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                                   4096, 4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe.handle);
    ScopedHandle reader;
    // Connects the other end, so that writing to the pipe does not fail for want of a client;
    // nothing is ever read from it.
    reader.handle = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader.handle);
    const std::string chunk = patternBytes(65536);
    DWORD probe = 0;
    // Proves that the pipe takes part of a chunk and still reports success, so the sink has to
    // compare the byte count as well as the result.
    ASSERT_TRUE(WriteFile(pipe.handle, chunk.data(), 65536, &probe, nullptr));
    ASSERT_LT(probe, 65536u) << "the pipe took the whole chunk";

    launcher.fileBytesDone = 7;
    launcher.totalBytesDone = 9;
    EXPECT_EQ(0, fileSink((const unsigned char*)chunk.data(), 65536, &readOnly.handle));
    EXPECT_EQ(0, fileSink((const unsigned char*)chunk.data(), 65536, &pipe.handle));
    EXPECT_EQ(7u, launcher.fileBytesDone);
    EXPECT_EQ(9u, launcher.totalBytesDone);
    EXPECT_EQ(0, window.take(WM_STATE_CHANGED));
}

TEST_F(FileSinkTest, RepaintsAtMostEvery61Milliseconds) {
    ScopedHandle file;
    file.handle = CreateFileW(folder.file(L"t.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
    const unsigned char byte = 0x5A;
    // Chunks 10 ms apart after a post: 60 ms later is not enough, 70 is.
    // The last start makes the tick count wrap in the middle of the run.
    for (DWORD start : {5000ul, 0xFFFFFFE0ul, 0xFFFFFFFFul}) {
        // A second before the first chunk, so that chunk posts at once and starts the interval.
        lastPostTick = start - 1000;
        std::vector<int> posts;
        for (int i = 0; i <= 14; i++) {
            // From 0xFFFFFFE0, the chunk at 40 ms has tick 8. Unsigned subtraction still gives 40,
            // so the wrap neither forces nor blocks a post.
            fakeTick = start + 10 * i;
            ASSERT_EQ(1, fileSink(&byte, 1, &file.handle));
            posts.push_back(window.take(WM_STATE_CHANGED));
        }
        EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), posts) << start;
        EXPECT_EQ((uint32_t)(start + 140), lastPostTick);

        // 61 ms after a post is enough.
        fakeTick = start + 201;
        // The last post was at start + 140, and 201 - 140 is 61.
        fileSink(&byte, 1, &file.handle);
        EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
    }
}

TEST_F(FileSinkTest, ResumedDownloadLandsAfterTheKeptPart) {
    TestHttpServer server;
    const std::string body = patternBytes(3 * 1048576 + 11);
    server.setResource("/client/data.pak", body);
    const uint64_t offset = 1048576;
    ASSERT_TRUE(writeFileBytes(folder.file(L"data.pak.tarndl"), body.substr(0, (size_t)offset)));
    ScopedHandle file;
    file.handle = CreateFileW(folder.file(L"data.pak.tarndl").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
    // An existing file opens at position 0; without this the resumed bytes would overwrite the
    // kept part.
    SetFilePointer(file.handle, 0, nullptr, FILE_END);
    // A real transfer needs a running clock; the fake one stands still.
    sinkTickSource = GetTickCount;

    int status = 0;
    EXPECT_EQ(1, httpGet(server.url("/client/data.pak").c_str(), offset, &status, fileSink,
                         &file.handle));
    // 206 means that the server sent only the requested range; a whole body with 200 would land
    // after the kept part and double it.
    EXPECT_EQ(206, status);
    file.close();
    // Only received bytes count, here 2097163; the kept part is not added by the sink.
    EXPECT_EQ(body.size() - offset, launcher.fileBytesDone);
    EXPECT_EQ(body.size() - offset, launcher.totalBytesDone);
    std::string written;
    ASSERT_TRUE(readFileBytes(folder.file(L"data.pak.tarndl"), &written));
    EXPECT_TRUE(written == body);
    // At least one, because the number of repaints depends on how fast the transfer runs.
    EXPECT_GE(window.take(WM_STATE_CHANGED), 1);
}
