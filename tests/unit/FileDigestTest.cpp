/*
 * Checks fileMd5Hex against real files: the digest text, the return value, the bytes it adds to
 * launcher.fileBytesDone, and how it stops on a CancelToken. The fixture resets the shared
 * launcher state and fills the output buffer with a marker before each test. Tests of failing or
 * stopped calls then look for that marker to prove that nothing was written.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "net/FileDigest.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

const uint64_t MiB = 1048576;

class FileDigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetForTest();
        // The last byte is a terminator, so digest is a valid string even if nothing is written;
        // outputUntouched skips that byte.
        memset(digest, '#', sizeof(digest));
        digest[sizeof(digest) - 1] = 0;
    }
    bool outputUntouched() const {
        for (size_t i = 0; i + 1 < sizeof(digest); i++) {
            if (digest[i] != '#') {
                return false;
            }
        }
        return true;
    }
    TempFolder folder;
    char digest[40];
};

}  // namespace

// References from an independent MD5 (Python's hashlib) over the same bytes.
TEST_F(FileDigestTest, KnownDigestsInLowerCase) {
    struct Case {
        std::string content;
        const char* md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {patternBytes((size_t)MiB), "86c45d50545311e76604863e7455e9b7"},
        {patternBytes((size_t)(3 * MiB)), "476d6218910d049e0a48a4f4378f1cc8"},
        {patternBytes((size_t)(3 * MiB + 7)), "fd170ad50865d176962d269d21fd8c0f"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileBytes(folder.file(L"f.bin"), c.content));
        // A nonzero start tells adding from overwriting: after the 3 MiB + 7 case the counter must
        // be 5 + 3145735 = 3145740.
        launcher.fileBytesDone = 5;
        memset(digest, '#', sizeof(digest));
        EXPECT_EQ(1, fileMd5Hex(folder.file(L"f.bin").c_str(), digest, nullptr))
            << c.content.size();
        EXPECT_STREQ(c.md5, digest);
        // The 32 hex digits fill indexes 0 to 31 and the terminator 32, so 33 is the first byte
        // that must keep its marker.
        EXPECT_EQ('#', digest[33]);
        // The digest only adds: an exact 1 MiB file adds 1 MiB, not more.
        EXPECT_EQ(5 + c.content.size(), launcher.fileBytesDone);
    }
}

TEST_F(FileDigestTest, FileOpenForWritingElsewhereCanBeHashed) {
    // The writer stays open during the hash, so the hashing open succeeds only if it shares write
    // access too.
    ScopedHandle writer(CreateFileW(folder.file(L"game.log").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, writer.handle);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.handle, "abc", 3, &written, nullptr));
    EXPECT_EQ(1, fileMd5Hex(folder.file(L"game.log").c_str(), digest, nullptr));
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", digest);
}

TEST_F(FileDigestTest, UnreadableOrMissingFileLeavesOutputAlone) {
    ASSERT_TRUE(writeFileBytes(folder.file(L"locked.bin"), "abc"));
    // Opened elsewhere without read sharing.
    ScopedHandle locker(CreateFileW(folder.file(L"locked.bin").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, locker.handle);
    launcher.fileBytesDone = 3;
    for (const std::wstring& path :
         {folder.file(L"locked.bin"), folder.file(L"missing.bin"), folder.path}) {
        EXPECT_EQ(0, fileMd5Hex(path.c_str(), digest, nullptr)) << narrow(path);
        EXPECT_TRUE(outputUntouched());
    }
    EXPECT_EQ(3u, launcher.fileBytesDone);
}

TEST_F(FileDigestTest, StopBeforeTheFirstBlockHashesNothing) {
    ASSERT_TRUE(writeFileBytes(folder.file(L"big.bin"), patternBytes((size_t)(3 * MiB))));
    CancelToken cancel;
    cancelRun(&cancel);
    EXPECT_EQ(0, fileMd5Hex(folder.file(L"big.bin").c_str(), digest, &cancel));
    EXPECT_TRUE(outputUntouched());
    EXPECT_EQ(0u, launcher.fileBytesDone);
}

TEST_F(FileDigestTest, StopMidFileEndsAtABlockBoundary) {
    ASSERT_TRUE(writeFileBytes(folder.file(L"big.bin"), patternBytes((size_t)(3 * MiB))));
    // Neither 0 nor 1, so the final check also proves that the worker stored a result.
    int result = -1;
    // Holding the lock parks the digest at its first progress update; the
    // stop is then set before it reads on.
    EnterCriticalSection(&stateLock);
    CancelToken cancel;
    std::thread worker(
        [&] { result = fileMd5Hex(folder.file(L"big.bin").c_str(), digest, &cancel); });
    // Time for the worker to reach the lock. If it is slower and sees the stop first, the counter
    // stays 0, which the checks below also accept.
    Sleep(300);
    cancelRun(&cancel);
    LeaveCriticalSection(&stateLock);
    // The join must come before the reads below, which take no lock, and before the locals the
    // lambda captured by reference go away.
    worker.join();
    EXPECT_EQ(0, result);
    EXPECT_TRUE(outputUntouched());
    // Together these two checks allow only 0, 1 MiB or 2 MiB.
    EXPECT_EQ(0u, launcher.fileBytesDone % MiB);
    EXPECT_LT(launcher.fileBytesDone, 3 * MiB);
}
