// A manifest's sha256 line binds the file by more than its MD5: a copy
// whose MD5 is the listed one but whose SHA-256 is not is never moved into
// place, whichever way it was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameServer.h"
#include "TestSupport.h"
#include "update/FileTransfer.h"

namespace {

const size_t MiB = 1048576;

// The file line with the served bytes' MD5 and size, and a sha256 line with
// the given digest.
std::string manifestWithSha256(const GameFile& file, const std::string& sha256) {
    return "version\t2\n" + md5Hex(file.bytes) + "\t" + std::to_string(file.bytes.size()) +
           "\t" + file.path + "\nsha256\t" + sha256 + "\t" + file.path + "\n";
}

}  // namespace

// Each way a whole file is written and checked: hashed as it arrives,
// resumed and read back, and written in blocks hashed on their own thread.
// With the listed SHA-256 the file is placed; with another one every
// attempt is refused as damaged and the old file stays.
TEST(Sha256Check, CopyWithTheListedMd5ButAnotherSha256IsNeverPlaced) {
    struct Case {
        const char* name;
        size_t size;
        bool resumed;  // half of it waits in the partial file
    };
    const Case cases[] = {
        {"hashed as it arrives", 100000, false},
        {"resumed and read back", 100000, true},
        {"written in blocks", (size_t)hashedWriteMinSize + 3, false},
    };
    for (const Case& c : cases) {
        for (bool listedRight : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (listedRight ? ", right" : ", wrong"));
            GameServer g;
            GameFile file = {"a.pak", patternBytes(c.size, 7)};
            g.publish({file}, 2);
            std::string sha256 = sha256Hex(file.bytes);
            if (!listedRight) {
                // Another file's digest: the MD5 line still vouches for the bytes.
                sha256 = sha256Hex(file.bytes + "x");
            }
            g.server.setResource("/manifest.txt", manifestWithSha256(file, sha256));
            ASSERT_TRUE(writeFileBytes(g.gamePath("a.pak"), "old content"));
            if (c.resumed) {
                ASSERT_TRUE(writeFileBytes(g.gamePath("a.pak.tarndl"),
                                           file.bytes.substr(0, c.size / 2)));
            }
            g.run();

            std::string bytes;
            ASSERT_TRUE(readFileBytes(g.gamePath("a.pak"), &bytes));
            if (listedRight) {
                EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
                EXPECT_TRUE(bytes == file.bytes);
                EXPECT_EQ(1u, g.clientRequests().size());
            } else {
                expectRunFailed(L"a.pak was damaged while downloading - press Retry");
                EXPECT_EQ("old content", bytes);
                EXPECT_EQ(3u, g.clientRequests().size());
                EXPECT_EQ("", g.cacheText());
            }
            EXPECT_FALSE(fileExists(g.gamePath("a.pak.tarndl")));
        }
    }
}

// A launcher without keys takes a manifest without sha256 lines as always,
// and a malformed sha256 line binds nothing.
TEST(Sha256Check, WithoutKeysFilesWithoutAUsableSha256LineAreTakenByTheirMd5) {
    const std::vector<std::string> lines = {
        "",
        "sha256\tABC\ta.pak\n",
        "sha256\t" + std::string(64, 'A') + "\ta.pak\n",
        "sha256\t" + std::string(64, '0') + "\tA.pak\n",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        GameServer g;
        GameFile file = {"a.pak", patternBytes(5000, 3)};
        g.publish({file}, 2);
        g.server.setResource("/manifest.txt", GameServer::manifestFor({file}, 2) + line);
        g.run();
        EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
        std::string bytes;
        EXPECT_TRUE(readFileBytes(g.gamePath("a.pak"), &bytes) && bytes == file.bytes);
    }
}
