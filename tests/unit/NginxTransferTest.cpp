// Runs against a real nginx that tests/e2e/transport_nginx.sh starts; skips
// itself when run without it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "app/WindowProgress.h"
#include "net/Sinks.h"
#include "TestSupport.h"

TEST(NginxTransfer, RangesYield206WithTheTail) {
    const char* url = getenv("VELMORA_NGINX_URL");
    const char* localCopy = getenv("VELMORA_NGINX_FILE");
    if (!url || !localCopy) {
        GTEST_SKIP() << "needs VELMORA_NGINX_URL and VELMORA_NGINX_FILE (tests/e2e/transport_nginx.sh)";
    }
    resetForTest();
    std::string expected;
    ASSERT_TRUE(readFileBytes(widen(localCopy), &expected));
    // The file must be larger than 1 MiB: the second case starts at offset 1048576 and the resumed
    // download splits there, so both need bytes beyond it.
    ASSERT_GT(expected.size(), 1048576u);
    const std::wstring wideUrl = widen(url);

    struct Case {
        uint64_t offset;
        int status;
    };
    // Offset 0 brings the whole file with 200, and the last byte's offset brings a tail of one
    // byte. An offset equal to the size lies one past the last byte, so the server answers 416.
    const Case cases[] = {
        {0, 200}, {1048576, 206}, {expected.size() - 1, 206}, {expected.size(), 416},
    };
    for (const Case& c : cases) {
        TransferBuffer body = {};
        int status = 0;
        // The result is 1 even for the 416 case: it tells that an answer came, and the HTTP status
        // comes back separately.
        EXPECT_EQ(1, httpGet(wideUrl.c_str(), c.offset, &status, memorySink, &body)) << c.offset;
        EXPECT_EQ(c.status, status) << c.offset;
        std::string tail = c.status == 416 ? "" : expected.substr((size_t)c.offset);
        EXPECT_EQ(tail.size(), body.size);
        // After a 416 the buffer must still be null, so the server's error page may not reach the
        // sink.
        EXPECT_TRUE(tail.empty() ? body.data == nullptr
                                 : memcmp(tail.data(), body.data, tail.size()) == 0);
        free(body.data);
    }

    // A resumed download through the file sink puts the whole file together.
    TempFolder folder;
    std::wstring partial = folder.file(L"data.pak.tarndl");
    ASSERT_TRUE(writeFileBytes(partial, expected.substr(0, 1048576)));
    ScopedHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
    // The handle opens at position 0; without this seek the tail would overwrite the first MiB.
    SetFilePointer(file.handle, 0, nullptr, FILE_END);
    int status = 0;
    EXPECT_EQ(1, httpGet(wideUrl.c_str(), 1048576, &status, fileSink, &file.handle));
    EXPECT_EQ(206, status);
    // The handle shares nothing, so it has to be closed before the file can be read back.
    file.close();
    std::string assembled;
    ASSERT_TRUE(readFileBytes(partial, &assembled));
    EXPECT_TRUE(assembled == expected);
    // Only the resumed bytes count: neither the MiB already on disk nor what the loop above read
    // into memory is included.
    EXPECT_EQ(expected.size() - 1048576, launcher.fileBytesDone);
}
