// Whole runs against a server that has compressed objects beside the raw
// ones: files come compressed where the manifest says so and raw where it
// does not, identical either way; a cut object goes on from the start of
// the frame it stopped in, never from zero; a damaged one is fetched again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameServer.h"
#include "ZstdObject.h"
#include "app/LauncherState.h"
#include "update/FileTransfer.h"

namespace {

const size_t MiB = 1048576;

struct CompressedObjects : ::testing::Test {
    GameServer g;

    // The run ended well, its bars counting the files' own bytes.
    void expectFinished(const std::vector<GameFile>& files) {
        uint64_t total = 0;
        for (const GameFile& file : files) {
            total += file.bytes.size();
            EXPECT_FALSE(fileExists(g.gamePath(file.path + ".tarndl"))) << file.path;
        }
        StateLockHold hold;
        EXPECT_EQ(Ready, launcher.updatePhase);
        EXPECT_EQ(0, launcher.statusIsError) << launcher.statusText;
        EXPECT_EQ(total, launcher.totalBytesDone);
        EXPECT_EQ(total, launcher.totalBytesTotal);
    }
};

std::string rangeFrom(uint64_t first) {
    return "bytes=" + std::to_string(first) + "-";
}

// Where frame `index` begins in the object.
uint64_t frameStart(const std::vector<SeekFrame>& frames, size_t index) {
    uint64_t at = 0;
    for (size_t i = 0; i < index; i++) {
        at += frames[i].compressed;
    }
    return at;
}

std::string tableRange(const std::string& object, const std::vector<SeekFrame>& frames) {
    uint64_t table = 8 * frames.size() + 17;
    return "bytes=" + std::to_string(object.size() - table) + "-" +
           std::to_string(object.size() - 1);
}

}  // namespace

// Compressed files small and big (decoded on a thread of their own) and a
// raw one beside them: only the objects the manifest names are asked for,
// each once and whole, and the cache vouches for every file.
TEST_F(CompressedObjects, FreshInstallIsIdenticalAndAsksForEachObjectOnce) {
    std::vector<GameFile> files = {
        {"readme.txt", compressibleBytes(5000, 1)},
        {"data/levels.pak", compressibleBytes(3 * MiB + 500, 2)},
        {"data/music.ogg", patternBytes(300000, 3)},
        {"data/huge.pak", compressibleBytes((size_t)hashedWriteMinSize + 7, 4)},
        {"empty.cfg", ""},
    };
    publishCompressed(g, files, 3, {0, 1, 3});
    g.run();

    expectFinished(files);
    expectFolderHolds(g, files);
    for (size_t i : {0, 1, 3}) {
        std::vector<TestHttpRequest> asked = requestsFor(g, zstdObjectTarget(files[i].bytes));
        ASSERT_EQ(1u, asked.size()) << files[i].path;
        EXPECT_FALSE(asked[0].hasHeader("Range"));
        EXPECT_TRUE(asked[0].bodyComplete);
        EXPECT_TRUE(requestsFor(g, objectTarget(files[i].bytes)).empty()) << files[i].path;
    }
    EXPECT_EQ(1u, requestsFor(g, objectTarget(files[2].bytes)).size());
    EXPECT_TRUE(g.clientRequests().empty());
    std::string cache;
    for (const GameFile& file : files) {
        cache += g.expectedCacheLine(file);
    }
    EXPECT_EQ(cache, g.cacheText());
}

// A connection cut inside a frame: the next attempt takes the seek table
// and asks for the object from that frame's start. A big file is decoded on
// a thread of its own: damage is caught there too (the object then comes
// whole again), and a cut leaves what was decoded for the resume.
TEST_F(CompressedObjects, CutObjectGoesOnFromTheStartOfItsFrame) {
    struct Case {
        const char* what;
        size_t size;
        int damagedFrame;  // -1: none
        size_t cutFrame;  // cut halfway through it
    };
    const Case cases[] = {
        {"decoded inline", 3 * MiB + 500, -1, 2},
        {"decoded aside", (size_t)hashedWriteMinSize + 3, 40, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g2;
        std::vector<GameFile> files = {{"data/levels.pak", compressibleBytes(c.size, 5)}};
        std::vector<SeekFrame> frames;
        std::string object = zstdObjectBytes(files[0].bytes, 3, &frames);
        publishCompressed(g2, files, 2, {0});
        std::string target = zstdObjectTarget(files[0].bytes);
        if (c.damagedFrame >= 0) {
            TestHttpResponse damaged;
            damaged.body = object;
            damaged.body[frameStart(frames, c.damagedFrame)] ^= 0x01;
            g2.server.queueResponse(target, damaged);
        }
        TestHttpResponse cut;
        cut.body = object;
        cut.cutAfter = (int64_t)(frameStart(frames, c.cutFrame) + frames[c.cutFrame].compressed / 2);
        g2.server.queueResponse(target, cut);
        g2.run();

        expectFolderHolds(g2, files);
        std::vector<TestHttpRequest> asked = requestsFor(g2, target);
        size_t whole = c.damagedFrame >= 0 ? 2 : 1;
        ASSERT_EQ(whole + 2, asked.size());
        for (size_t i = 0; i < whole; i++) {
            EXPECT_FALSE(asked[i].hasHeader("Range")) << i;
        }
        EXPECT_EQ(tableRange(object, frames), asked[whole].header("Range"));
        const TestHttpRequest& rest = asked[whole + 1];
        EXPECT_EQ(rangeFrom(frameStart(frames, c.cutFrame)), rest.header("Range"));
        EXPECT_EQ(206, rest.status);
        EXPECT_EQ(object.size() - frameStart(frames, c.cutFrame), rest.bodyBytesSent);
        EXPECT_TRUE(requestsFor(g2, objectTarget(files[0].bytes)).empty());
        StateLockHold hold;
        EXPECT_EQ(files[0].bytes.size(), launcher.totalBytesDone);
    }
}

// A partial file from an earlier run is cut back to the start of the frame
// that holds its end and goes on from there; one within the first frame
// starts the object over.
TEST_F(CompressedObjects, PartialFileOfAnEarlierRunGoesOnFromItsFrame) {
    std::vector<GameFile> files = {{"data/levels.pak", compressibleBytes(3 * MiB + 500, 6)}};
    std::vector<SeekFrame> frames;
    std::string object = zstdObjectBytes(files[0].bytes, 3, &frames);
    struct Case {
        size_t partial;
        size_t frame;  // where the object is asked from
    };
    const Case cases[] = {{1000, 0}, {MiB, 1}, {2 * MiB + 77, 2}, {3 * MiB + 499, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        GameServer g2;
        publishCompressed(g2, files, 2, {0});
        CreateDirectoryW(g2.gamePath("data").c_str(), nullptr);
        // Bytes beyond the frame's start that are wrong: they must go.
        std::string partial = files[0].bytes.substr(0, c.partial);
        if (c.partial > c.frame * MiB) {
            partial[partial.size() - 1] ^= 0x11;
        }
        ASSERT_TRUE(writeFileBytes(g2.gamePath("data/levels.pak.tarndl"), partial));
        g2.run();

        expectFolderHolds(g2, files);
        std::vector<TestHttpRequest> asked = requestsFor(g2, zstdObjectTarget(files[0].bytes));
        ASSERT_EQ(2u, asked.size());
        EXPECT_EQ(tableRange(object, frames), asked[0].header("Range"));
        if (c.frame == 0) {
            EXPECT_FALSE(asked[1].hasHeader("Range"));
        } else {
            EXPECT_EQ(rangeFrom(frameStart(frames, c.frame)), asked[1].header("Range"));
        }
        EXPECT_EQ(object.size() - frameStart(frames, c.frame), asked[1].bodyBytesSent);
    }
}

// Without a seek table that parses, the raw object goes on from the
// partial file's end.
TEST_F(CompressedObjects, WithoutItsSeekTableTheRawObjectGoesOn) {
    std::vector<GameFile> files = {{"data/levels.pak", compressibleBytes(3 * MiB + 500, 7)}};
    std::string object = zstdObjectBytes(files[0].bytes);
    TestHttpResponse missing;
    missing.status = 404;
    TestHttpResponse badTable;
    badTable.body = object;
    badTable.body[object.size() - 2] ^= 0x01;  // the footer's magic
    struct Case {
        const char* what;
        TestHttpResponse answer;
    };
    const Case cases[] = {{"no answer", missing}, {"a wrong table", badTable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g2;
        publishCompressed(g2, files, 2, {0});
        g2.server.queueResponse(zstdObjectTarget(files[0].bytes), c.answer);
        CreateDirectoryW(g2.gamePath("data").c_str(), nullptr);
        size_t partial = 2 * MiB + 100;
        ASSERT_TRUE(writeFileBytes(g2.gamePath("data/levels.pak.tarndl"),
                                   files[0].bytes.substr(0, partial)));
        g2.run();

        expectFolderHolds(g2, files);
        std::vector<std::string> targets;
        std::string rawRange;
        for (const TestHttpRequest& request : g2.server.requests()) {
            if (request.target.compare(0, 9, "/objects/") == 0) {
                targets.push_back(request.target);
                rawRange = request.header("Range");
            }
        }
        EXPECT_EQ((std::vector<std::string>{zstdObjectTarget(files[0].bytes),
                                            objectTarget(files[0].bytes)}),
                  targets);
        EXPECT_EQ(rangeFrom(partial), rawRange);
    }
}

// A body that does not decode to the file fails like a wrong digest: the
// partial file goes and the object is fetched again from its start.
TEST_F(CompressedObjects, DamagedBodyIsFetchedAgainWhole) {
    std::vector<GameFile> files = {{"data/levels.pak", compressibleBytes(3 * MiB + 500, 8)}};
    std::vector<SeekFrame> frames;
    std::string object = zstdObjectBytes(files[0].bytes, 3, &frames);
    std::string flipped = object;
    for (size_t at = frameStart(frames, 1) + 100; at < frameStart(frames, 1) + 400; at += 50) {
        flipped[at] ^= 0x5a;
    }
    std::string garbageFrame = object;
    garbageFrame[frameStart(frames, 1)] ^= 0x01;  // the frame's magic
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"bytes changed", flipped},
        {"not a frame", garbageFrame},
        {"longer than listed", object + std::string(5000, 'x')},
        {"shorter than listed", object.substr(0, frameStart(frames, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer g2;
        publishCompressed(g2, files, 2, {0});
        TestHttpResponse bad;
        bad.body = c.body;
        g2.server.queueResponse(zstdObjectTarget(files[0].bytes), bad);
        g2.run();

        expectFolderHolds(g2, files);
        std::vector<TestHttpRequest> asked = requestsFor(g2, zstdObjectTarget(files[0].bytes));
        ASSERT_EQ(2u, asked.size());
        EXPECT_FALSE(asked[1].hasHeader("Range")) << "the damaged file was resumed";
        StateLockHold hold;
        EXPECT_EQ(files[0].bytes.size(), launcher.totalBytesDone);
    }
}

// Damaged every time: given up as damaged, the player's old file kept.
TEST_F(CompressedObjects, DamagedEveryTimeGivesUpAndKeepsTheOldFile) {
    std::vector<GameFile> files = {{"a.pak", compressibleBytes(200000, 9)}};
    publishCompressed(g, files, 2, {0});
    ASSERT_TRUE(writeFileBytes(g.gamePath("a.pak"), "old content"));
    std::string object = zstdObjectBytes(files[0].bytes);
    g.server.setResource(zstdObjectTarget(files[0].bytes), object + "trailing");
    g.run();

    expectRunFailed(L"a.pak was damaged while downloading - press Retry");
    EXPECT_EQ(3u, requestsFor(g, zstdObjectTarget(files[0].bytes)).size());
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("a.pak"), &bytes));
    EXPECT_EQ("old content", bytes);
    EXPECT_FALSE(fileExists(g.gamePath("a.pak.tarndl")));
    StateLockHold hold;
    EXPECT_EQ(0u, launcher.totalBytesDone);
}
