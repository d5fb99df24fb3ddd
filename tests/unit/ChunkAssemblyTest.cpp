// Building a new file from the old one and pack ranges fetched from a
// loopback server: the bytes, the requests, and every way it must fail.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ChunkedSite.h"
#include "GameServer.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "net/Sinks.h"
#include "protocol/Chunker.h"
#include "update/ChunkAssembly.h"
#include "update/LocalChunks.h"

namespace {

const size_t MiB = 1048576;

std::string hex16(const unsigned char* md5) {
    char text[33];
    for (int i = 0; i < 16; i++) {
        snprintf(text + 2 * i, 3, "%02x", md5[i]);
    }
    return text;
}

struct PackServer {
    TestHttpServer* server;
    int requests = 0;
    CancelToken cancel;  // the run's
};

// The assembly's sink, behind the progress counting a download does.
struct CountedSink {
    TransferSink sink;
    void* sinkContext;
};

int countThenPass(const unsigned char* bytes, uint32_t count, void* context) {
    CountedSink* counted = (CountedSink*)context;
    countReceived(count);
    return counted->sink(bytes, count, counted->sinkContext);
}

bool fetchFromTestServer(const PackRange& range, const std::string& packName, TransferSink sink,
                         void* sinkContext, void* context) {
    PackServer* packs = (PackServer*)context;
    packs->requests++;
    std::wstring url = packs->server->url("/chunks/packs/" + packName + ".pack");
    int status = 0;
    CountedSink counted = {sink, sinkContext};
    return httpGetRange(nullptr, &packs->cancel, url.c_str(), range.first,
                        range.first + range.length - 1, &status, countThenPass, &counted) &&
           status == 206;
}

struct ChunkAssembly : ::testing::Test {
    void SetUp() override { resetForTest(); }

    // Cuts the old file, plans and assembles; the new file's bytes land in
    // `built`.
    AssemblyResult assemble(const std::string& oldBytes, const ChunkList& list,
                            std::string* built, std::string* md5, ChunkPlan* planOut = nullptr) {
        std::wstring oldPath = folder.file(L"old.pak");
        std::wstring newPath = folder.file(L"new.pak.tarndl");
        EXPECT_TRUE(writeFileBytes(oldPath, oldBytes));
        std::vector<LocalChunk> local;
        EXPECT_TRUE(cutLocalFile(oldPath.c_str(), oldBytes.size(), local, &packs.cancel));
        ChunkPlan plan = planChunks(local, list);
        ScopedHandle oldFile(CreateFileW(oldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
        ScopedHandle newFile(CreateFileW(newPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                         nullptr, CREATE_ALWAYS, 0, nullptr));
        AssemblyJob job = {&list, &plan, oldFile.handle, newFile.handle, fetchFromTestServer,
                           &packs, &packs.cancel};
        unsigned char digest[16];
        AssemblyResult result = assembleChunks(job, digest);
        newFile.close();
        readFileBytes(newPath, built);
        *md5 = result == AssemblyDone ? hex16(digest) : "";
        if (planOut) {
            *planOut = plan;
        }
        return result;
    }

    // Publishes both versions as two publishes would, builds the new one
    // from the old and checks it to the byte.
    ChunkedSite buildsPatch(const std::string& oldBytes, const std::string& newBytes,
                            ChunkPlan* plan) {
        ChunkedSite site = publishChunks({oldBytes}, {newBytes});
        serveChunks(server, site);
        std::string built, md5;
        EXPECT_EQ(AssemblyDone,
                  assemble(oldBytes, chunkListOf(site, newBytes), &built, &md5, plan));
        EXPECT_TRUE(built == newBytes);
        EXPECT_EQ(md5Hex(newBytes), md5);
        return site;
    }

    std::vector<TestHttpRequest> packRequests() {
        std::vector<TestHttpRequest> found;
        for (const TestHttpRequest& request : server.requests()) {
            if (request.target.compare(0, 14, "/chunks/packs/") == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

    TempFolder folder;
    TestHttpServer server;
    PackServer packs = {&server};
};

}  // namespace

TEST_F(ChunkAssembly, BuildsThePatchedFileFetchingOnlyWhatChanged) {
    std::string oldBytes = patternBytes(24 * MiB, 1);
    std::string newBytes = patchBytes(oldBytes, 4, 65536, 300000, 256 * 1024);
    ChunkPlan plan;
    ChunkedSite site = buildsPatch(oldBytes, newBytes, &plan);

    // The patch's chunks lie side by side in the new pack, in file order:
    // one request fetches them all, and nothing of the old pack.
    std::vector<TestHttpRequest> requests = packRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(packTarget(site, 1), requests[0].target);
    EXPECT_EQ("bytes=0-" + std::to_string(site.packs[1].size() - 1),
              requests[0].header("Range"));
    EXPECT_EQ(site.packs[1].size(), plan.fetchBytes);
    // Each changed stretch costs at most the chunks around it.
    EXPECT_LT(plan.fetchBytes, 4 * 65536 + 256 * 1024 + 10 * chunkMaxSize);
}

TEST_F(ChunkAssembly, MissingChunksApartInAPackComeInOneClosedRangeEach) {
    // A first publish: every chunk of the new file in one pack, in file
    // order, so the changed ones lie megabytes apart.
    std::string oldBytes = patternBytes(8 * MiB, 2);
    std::string newBytes = patchBytes(oldBytes, 3, 100000, 0, 0);
    ChunkedSite site = publishChunks({}, {newBytes});
    ChunkList list = chunkListOf(site, newBytes);
    serveChunks(server, site);

    std::string built, md5;
    ChunkPlan plan;
    ASSERT_EQ(AssemblyDone, assemble(oldBytes, list, &built, &md5, &plan));
    EXPECT_TRUE(built == newBytes);
    std::vector<TestHttpRequest> requests = packRequests();
    ASSERT_EQ(3u, requests.size());
    ASSERT_EQ(plan.ranges.size(), requests.size());
    for (size_t i = 0; i < requests.size(); i++) {
        const PackRange& range = plan.ranges[i];
        EXPECT_EQ("bytes=" + std::to_string(range.first) + "-" +
                      std::to_string(range.first + range.length - 1),
                  requests[i].header("Range"));
        EXPECT_EQ(206, requests[i].status);
    }
}

TEST_F(ChunkAssembly, ARepeatedNewChunkIsFetchedOnceAndCopied) {
    std::string oldBytes = patternBytes(6 * MiB, 3);
    std::string block = patternBytes(600 * 1024, 33);
    std::string newBytes = oldBytes;
    newBytes.insert(4 * MiB, block);
    newBytes.insert(1 * MiB, block);
    ChunkPlan plan;
    buildsPatch(oldBytes, newBytes, &plan);
    size_t repeats = 0;
    for (const ChunkSource& source : plan.sources) {
        repeats += source.kind == FromEarlier ? 1 : 0;
    }
    EXPECT_GT(repeats, 0u);
    EXPECT_LT(plan.fetchBytes, block.size() + 4 * chunkMaxSize);
}

TEST_F(ChunkAssembly, FailsOnAnyPackAnswerThatIsNotExactlyTheBytesAsked) {
    std::string oldBytes = patternBytes(8 * MiB, 4);
    std::string newBytes = patchBytes(oldBytes, 2, 65536, 100000, 65536);
    ChunkedSite site = publishChunks({oldBytes}, {newBytes});
    ChunkList list = chunkListOf(site, newBytes);
    std::string pack = site.packs[1];
    std::string damaged = pack;
    damaged[pack.size() / 2] ^= 0x20;

    struct Case {
        const char* name;
        TestHttpResponse answer;
    };
    std::vector<Case> cases(6);
    cases[0].name = "pack missing";
    cases[0].answer.status = 404;
    cases[1].name = "a chunk with the wrong content";
    cases[1].answer.body = damaged;
    cases[2].name = "Range ignored: 200 with the whole pack";
    cases[2].answer.body = pack;
    cases[2].answer.honourRange = false;
    cases[3].name = "206 for other bytes";
    cases[3].answer.status = 206;
    cases[3].answer.body = pack.substr(1);
    cases[3].answer.extraHeaders =
        "Content-Range: bytes 1-" + std::to_string(pack.size() - 1) + "/" +
        std::to_string(pack.size()) + "\r\n";
    cases[4].name = "connection cut";
    cases[4].answer.body = pack;
    cases[4].answer.cutAfter = (int64_t)pack.size() / 3;
    cases[5].name = "more bytes than asked, announced";
    cases[5].answer.status = 206;
    cases[5].answer.body = pack + "x";
    cases[5].answer.extraHeaders = "Content-Range: bytes 0-" + std::to_string(pack.size() - 1) +
                                   "/" + std::to_string(pack.size()) + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResource(packTarget(site, 1), c.answer);
        std::string built, md5;
        EXPECT_EQ(AssemblyFailed, assemble(oldBytes, list, &built, &md5));
        EXPECT_LT(built.size(), newBytes.size());
        EXPECT_TRUE(built == newBytes.substr(0, built.size())) << "not a start of the new file";
    }
}

TEST_F(ChunkAssembly, StopWhileARangeArrives) {
    std::string oldBytes = patternBytes(8 * MiB, 5);
    std::string newBytes = patchBytes(oldBytes, 2, 65536, 100000, 2 * MiB);
    ChunkedSite site = publishChunks({oldBytes}, {newBytes});
    TestHttpResponse slow;
    slow.body = site.packs[1];
    slow.trickleChunk = 16384;
    slow.trickleDelayMs = 5;
    server.setResource(packTarget(site, 1), slow);
    StopWhen stop(&packs.cancel, [] { return fileBytesDoneNow() > 200000; });
    std::string built, md5;
    EXPECT_EQ(AssemblyStopped, assemble(oldBytes, chunkListOf(site, newBytes), &built, &md5));
    EXPECT_TRUE(stop.fired());
    EXPECT_TRUE(built == newBytes.substr(0, built.size()));
}

namespace {

// A text-like archive whose patch lies in compressible and incompressible
// stretches: the compressed list names chunks of both kinds.
struct CompressedPatch {
    std::string oldBytes;
    std::string newBytes;
    ChunkedSite site;
    ChunkList list;
};

CompressedPatch compressedPatch() {
    CompressedPatch p;
    p.oldBytes = textBytes(8 * MiB, 6);
    p.newBytes = p.oldBytes;
    p.newBytes.replace(2 * MiB, 300000, textBytes(300000, 61));
    p.newBytes.replace(5 * MiB, 200000, patternBytes(200000, 62));
    p.site = publishCompressedChunks({p.oldBytes}, {p.newBytes});
    p.list = compressedListOf(p.site, p.newBytes);
    return p;
}

}  // namespace

// Fetched chunks arrive by their stored bytes, compressed ones from the
// compressed pack and the others raw from theirs, and the new file is
// built to the byte.
TEST_F(ChunkAssembly, BuildsFromCompressedChunksFetchingTheirStoredBytes) {
    CompressedPatch p = compressedPatch();
    ASSERT_EQ(p.newBytes.size(), p.list.fileSize);
    serveChunks(server, p.site);
    std::string built, md5;
    ChunkPlan plan;
    ASSERT_EQ(AssemblyDone, assemble(p.oldBytes, p.list, &built, &md5, &plan));
    EXPECT_TRUE(built == p.newBytes);
    EXPECT_EQ(md5Hex(p.newBytes), md5);

    uint64_t rawBytes = 0;  // the fetched chunks' own sizes
    uint64_t compressedChunks = 0;
    for (size_t i = 0; i < plan.sources.size(); i++) {
        if (plan.sources[i].kind == FromFetch) {
            rawBytes += p.list.chunks[i].size;
            compressedChunks += p.list.chunks[i].stored < p.list.chunks[i].size;
        }
    }
    EXPECT_GT(compressedChunks, 0u);
    uint64_t sent = 0;
    bool rawPackAsked = false;
    for (const TestHttpRequest& request : packRequests()) {
        EXPECT_EQ(206, request.status);
        EXPECT_NE(packTarget(p.site, 0), request.target);
        rawPackAsked |= request.target == packTarget(p.site, 1);
        sent += request.bodyBytesSent;
    }
    EXPECT_TRUE(rawPackAsked) << "the incompressible stretch comes raw";
    EXPECT_EQ(plan.fetchBytes, sent);
    // The text's chunks take about half their size; the random ones all of it.
    EXPECT_LT(sent, rawBytes * 3 / 4);
}

// A compressed chunk that does not give back its bytes fails the assembly
// like a chunk of the wrong content: the file then comes whole.
TEST_F(ChunkAssembly, CompressedChunkThatDoesNotDecompressToItsBytesFails) {
    CompressedPatch p = compressedPatch();
    size_t first = 0;
    while (first < p.list.chunks.size() &&
           (p.list.chunks[first].pack != 2 || p.list.chunks[first].packOffset != 0)) {
        first++;
    }
    ASSERT_LT(first, p.list.chunks.size()) << "no compressed chunk";
    const ListedChunk chunk = p.list.chunks[first];
    struct Case {
        const char* name;
        size_t flip;         // a byte of pack 2 to change, or npos
        int storedChange;    // to the chunk's stored size
        int sizeChange;      // to its size (and the file's)
    };
    const size_t none = std::string::npos;
    const Case cases[] = {
        {"a byte of its frame changed", chunk.stored / 2, 0, 0},
        {"its frame's last byte changed", chunk.stored - 1, 0, 0},
        {"listed a byte short of its frame", none, -1, 0},
        {"listed with a byte of the next frame", none, 1, 0},
        {"its frame gives a byte more than its size", none, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedSite site = p.site;
        if (c.flip != none) {
            site.packs[2][c.flip] ^= 0x55;
        }
        serveChunks(server, site);
        ChunkList list = p.list;
        list.chunks[first].stored += c.storedChange;
        list.chunks[first].size += c.sizeChange;
        list.fileSize += c.sizeChange;
        std::string built, md5;
        EXPECT_EQ(AssemblyFailed, assemble(p.oldBytes, list, &built, &md5));
        EXPECT_TRUE(built == p.newBytes.substr(0, built.size())) << "not a start of the new file";
        EXPECT_LE(built.size(), (size_t)2 * MiB + chunkMaxSize);
    }
}
