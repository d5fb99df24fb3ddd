// One file updated by chunks against a loopback server: the partial file it
// builds, the bars, and every way back to the whole download.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChunkedSite.h"
#include "GameServer.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "net/BcryptHash.h"
#include "protocol/Chunker.h"
#include "update/ChunkedUpdate.h"
#include "update/FileRow.h"
#include "update/RunReports.h"

namespace {

const size_t MiB = 1048576;
// What the other files of the run add to the total bar.
const uint64_t otherBytes = 123456;

struct Bars {
    uint64_t fileDone, fileTotal, totalDone, totalTotal;
};

Bars barsNow() {
    StateLockHold hold;
    return {launcher.fileBytesDone, launcher.fileBytesTotal, launcher.totalBytesDone,
            launcher.totalBytesTotal};
}

struct ChunkedUpdate : ::testing::Test {
    // The old copy in the game folder and the new one published with
    // chunks; the bars as the download pass sets them for this file.
    // With `compressed`, published as a compressing publish does, the
    // manifest saying so.
    void prepare(const std::string& oldFile, const std::string& newFile,
                 bool compressed = false) {
        oldBytes = oldFile;
        newBytes = newFile;
        CreateDirectoryW(g.gamePath("data").c_str(), nullptr);
        ASSERT_TRUE(writeFileBytes(target(), oldBytes));
        g.publish({{"data/big.pak", newBytes}}, 2);
        site = compressed ? publishCompressedChunks({oldBytes}, {newBytes})
                          : publishChunks({oldBytes}, {newBytes});
        serveChunks(g.server, site);
        entry.zstdChunks = compressed;
        memcpy(entry.md5, md5Hex(newBytes).c_str(), 33);
        // Listed as the publisher lists it: the build is checked by both.
        memcpy(entry.sha256, sha256Hex(newBytes).c_str(), 65);
        entry.size = newBytes.size();
        entry.path = L"data\\big.pak";
        entry.needsUpdate = 1;
        run = g.context();
        link = {&run, takeFileRow(run, entry.path.c_str(), entry.size, 0), 0, nullptr, 0};
        // The other files of the pass, counted before this one.
        TallyHold hold(run);
        hold.tally.totalBytesDone = otherBytes;
        hold.tally.totalBytesTotal = otherBytes + entry.size;
        reportFigures(run, WakeLater);
    }
    std::wstring target() { return g.gamePath("data/big.pak"); }
    std::wstring partial() { return target() + L".tarndl"; }
    ChunkedOutcome update(uint64_t* counted) {
        return updateByChunks(&link, entry, target().c_str(), partial().c_str(), counted);
    }
    // Of the requests from the `from`-th on.
    uint64_t requestedBytes(const char* prefix) {
        uint64_t bytes = 0;
        std::vector<TestHttpRequest> requests = g.server.requests();
        for (size_t i = from; i < requests.size(); i++) {
            if (requests[i].target.compare(0, strlen(prefix), prefix) == 0) {
                bytes += requests[i].bodyBytesSent;
            }
        }
        return bytes;
    }
    size_t requestsFor(const std::string& target) {
        size_t count = 0;
        std::vector<TestHttpRequest> requests = g.server.requests();
        for (size_t i = from; i < requests.size(); i++) {
            count += requests[i].target == target;
        }
        return count;
    }
    void expectOldCopyAndWholeFileBars() {
        std::string bytes;
        EXPECT_TRUE(readFileBytes(target(), &bytes) && bytes == oldBytes);
        EXPECT_FALSE(fileExists(partial()));
        Bars bars = barsNow();
        EXPECT_EQ(0u, bars.fileDone);
        EXPECT_EQ(entry.size, bars.fileTotal);
        EXPECT_EQ(otherBytes, bars.totalDone);
        EXPECT_EQ(otherBytes + entry.size, bars.totalTotal);
    }

    GameServer g;
    std::string oldBytes;
    std::string newBytes;
    ChunkedSite site;
    ManifestEntry entry = {};
    RunContext run = {};
    ChunkedLink link = {};
    size_t from = 0;  // the first request the helpers count
};

}  // namespace

TEST_F(ChunkedUpdate, BuildsThePartialFileAndCountsOnlyTheBytesFetched) {
    std::string old = patternBytes(12 * MiB, 1);
    prepare(old, patchBytes(old, 3, 65536, 500000, 300000));
    ASSERT_TRUE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
    uint64_t counted = 0;
    ASSERT_EQ(ChunkedBuilt, update(&counted));

    std::string built;
    ASSERT_TRUE(readFileBytes(partial(), &built));
    EXPECT_TRUE(built == newBytes);
    std::string kept;
    EXPECT_TRUE(readFileBytes(target(), &kept) && kept == oldBytes) << "moved before its time";

    uint64_t fetched = requestedBytes("/chunks/");
    EXPECT_EQ(fetched, counted);
    EXPECT_LT(counted, newBytes.size() / 10);
    EXPECT_TRUE(g.clientRequests().empty());
    Bars bars = barsNow();
    EXPECT_EQ(counted, bars.fileDone);
    EXPECT_EQ(counted, bars.fileTotal);
    EXPECT_EQ(otherBytes + counted, bars.totalDone);
    EXPECT_EQ(otherBytes + counted, bars.totalTotal);
}

// A text-like archive with a patch in two places, one of them random
// bytes: the compressed list names chunks of both kinds.
std::string compressiblePatch(const std::string& old) {
    std::string bytes = old;
    bytes.replace(old.size() / 10 * 3, 400000, textBytes(400000, 31));
    bytes.replace(old.size() / 10 * 7, 100000, patternBytes(100000, 32));
    return bytes;
}

// With the manifest's zstd-chunks line, the compressed list gives the
// chunks and the ranges fetch their stored bytes: the same file for fewer
// bytes than the plain list's ranges, and the plain list is not asked for.
TEST_F(ChunkedUpdate, CompressedListFetchesTheStoredBytesOfCompressedChunks) {
    std::string old = textBytes(10 * MiB, 3);
    std::string fresh = compressiblePatch(old);
    uint64_t plainRanges = 0;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        from = g.server.requestCount();
        prepare(old, fresh, compressed);
        uint64_t counted = 0;
        ASSERT_EQ(ChunkedBuilt, update(&counted));
        std::string built;
        ASSERT_TRUE(readFileBytes(partial(), &built));
        EXPECT_TRUE(built == newBytes);
        EXPECT_EQ(requestedBytes("/chunks/"), counted);
        EXPECT_EQ(compressed ? 0u : 1u, requestsFor(listTarget(newBytes)));
        EXPECT_EQ(compressed ? 1u : 0u, requestsFor(compressedListTarget(newBytes)));
        EXPECT_TRUE(g.clientRequests().empty());
        uint64_t ranges = requestedBytes("/chunks/packs/");
        if (!compressed) {
            plainRanges = ranges;
        } else {
            EXPECT_GT(requestsFor(packTarget(site, 2)), 0u);
            EXPECT_LT(ranges, plainRanges * 3 / 4);
        }
        DeleteFileW(partial().c_str());
    }
}

// A compressed list that cannot be had or read leaves the plain one, and
// the update by chunks goes on from it.
TEST_F(ChunkedUpdate, CompressedListThatFailsFallsBackToThePlainOne) {
    std::string old = textBytes(6 * MiB, 4);
    std::string fresh = compressiblePatch(old);
    struct Case {
        const char* name;
        void (*spoil)(ChunkedUpdate& t);
    };
    const Case cases[] = {
        {"missing", [](ChunkedUpdate& t) {
             TestHttpResponse missing;
             missing.status = 404;
             t.g.server.setResource(compressedListTarget(t.newBytes), missing);
         }},
        {"cut short", [](ChunkedUpdate& t) {
             std::string list = t.site.compressedLists.begin()->second;
             t.g.server.setResource(compressedListTarget(t.newBytes),
                                    list.substr(0, list.size() - 1));
         }},
        {"a plain list in its place", [](ChunkedUpdate& t) {
             t.g.server.setResource(compressedListTarget(t.newBytes),
                                    t.site.lists.begin()->second);
         }},
        {"the list of a file of another size", [](ChunkedUpdate& t) {
             ChunkedSite shorter = publishCompressedChunks({}, {t.newBytes.substr(1)});
             t.g.server.setResource(compressedListTarget(t.newBytes),
                                    shorter.compressedLists.begin()->second);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        from = g.server.requestCount();
        prepare(old, fresh, true);
        c.spoil(*this);
        uint64_t counted = 0;
        ASSERT_EQ(ChunkedBuilt, update(&counted));
        std::string built;
        EXPECT_TRUE(readFileBytes(partial(), &built) && built == newBytes);
        EXPECT_EQ(1u, requestsFor(compressedListTarget(newBytes)));
        EXPECT_EQ(1u, requestsFor(listTarget(newBytes)));
        EXPECT_EQ(0u, requestsFor(packTarget(site, 2)));
        EXPECT_EQ(requestedBytes("/chunks/"), counted);
        EXPECT_TRUE(g.clientRequests().empty());
        DeleteFileW(partial().c_str());
    }
}

// A compressed chunk that does not give back its bytes ends in the whole
// download, as a chunk of the wrong content does.
TEST_F(ChunkedUpdate, DamagedCompressedChunkEndsInTheWholeDownload) {
    std::string old = textBytes(6 * MiB, 5);
    prepare(old, compressiblePatch(old), true);
    ASSERT_FALSE(site.packs[2].empty());
    std::string damaged = site.packs[2];
    damaged[damaged.size() / 2] ^= 0x55;
    g.server.setResource(packTarget(site, 2), damaged);
    uint64_t counted = 0;
    EXPECT_EQ(ChunkedNotUsed, update(&counted));
    EXPECT_EQ(entry.size, counted);
    expectOldCopyAndWholeFileBars();
    EXPECT_EQ(0u, requestsFor(listTarget(newBytes)));
}

// Chunks are weighed against what the whole download costs: its
// compressed object where the manifest lists one.
TEST_F(ChunkedUpdate, ChunksAreWeighedAgainstTheCompressedWholeObject) {
    std::string old = patternBytes(6 * MiB, 6);
    const struct {
        const char* name;
        uint64_t objectBytes;  // 0: none listed
        ChunkedOutcome outcome;
    } cases[] = {
        {"no compressed object", 0, ChunkedBuilt},
        {"an object a little smaller than the file", 6 * MiB - 1000, ChunkedBuilt},
        {"an object smaller than the patch's ranges", 100000, ChunkedNotUsed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        from = g.server.requestCount();
        prepare(old, patchBytes(old, 2, 65536, 100000, 65536));
        entry.inObjects = true;
        entry.zstdSize = c.objectBytes;
        uint64_t counted = 0;
        EXPECT_EQ(c.outcome, update(&counted));
        EXPECT_EQ(c.outcome == ChunkedBuilt, requestedBytes("/chunks/packs/") > 0);
        if (c.outcome == ChunkedNotUsed) {
            expectOldCopyAndWholeFileBars();
        }
        DeleteFileW(partial().c_str());
    }
}

TEST_F(ChunkedUpdate, WhatItDoesNotApplyTo) {
    std::string old = patternBytes(5 * MiB, 2);
    prepare(old, patchBytes(old, 1, 1000, 0, 0));
    EXPECT_TRUE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
    ASSERT_TRUE(writeFileBytes(partial(), "resumed as it is"));
    EXPECT_FALSE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
    DeleteFileW(partial().c_str());
    entry.size = 4 * MiB - 1;
    EXPECT_FALSE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
    entry.size = 4 * MiB;
    EXPECT_TRUE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
    DeleteFileW(target().c_str());
    EXPECT_FALSE(chunkedUpdateApplies(entry, target().c_str(), partial().c_str()));
}

TEST_F(ChunkedUpdate, EveryFailureLeavesNothingAndPutsTheBarsBack) {
    std::string old = patternBytes(6 * MiB, 3);
    std::string fresh = patchBytes(old, 2, 65536, 100000, 65536);
    // Another file of the same size whose chunks the packs hold too: its
    // list builds bytes without the manifest's MD5.
    std::string other = patchBytes(old, 2, 65536, 100000, 65536, 7);
    struct Case {
        const char* name;
        void (*spoil)(ChunkedUpdate& t, const std::string& other);
    };
    const Case cases[] = {
        {"no list", [](ChunkedUpdate& t, const std::string&) {
             TestHttpResponse missing;
             missing.status = 404;
             t.g.server.setResource(listTarget(t.newBytes), missing);
         }},
        {"list cut short", [](ChunkedUpdate& t, const std::string&) {
             std::string list = t.site.lists.begin()->second;
             t.g.server.setResource(listTarget(t.newBytes), list.substr(0, list.size() - 1));
         }},
        {"list of a file of another size", [](ChunkedUpdate& t, const std::string&) {
             ChunkedSite shorter = publishChunks({}, {t.newBytes.substr(1)});
             t.g.server.setResource(listTarget(t.newBytes), shorter.lists.begin()->second);
         }},
        {"list that builds other bytes", [](ChunkedUpdate& t, const std::string& other) {
             ChunkedSite both = publishChunks({t.oldBytes}, {other});
             serveChunks(t.g.server, both);
             t.g.server.setResource(listTarget(t.newBytes), both.lists.begin()->second);
         }},
        {"pack gone", [](ChunkedUpdate& t, const std::string&) {
             TestHttpResponse missing;
             missing.status = 404;
             t.g.server.setResource(packTarget(t.site, 1), missing);
         }},
        {"server ignores Range on packs", [](ChunkedUpdate& t, const std::string&) {
             TestHttpResponse whole;
             whole.body = t.site.packs[1];
             whole.honourRange = false;
             t.g.server.setResource(packTarget(t.site, 1), whole);
         }},
        {"old copy is not the previous version", [](ChunkedUpdate& t, const std::string&) {
             t.oldBytes = patternBytes(t.oldBytes.size(), 77);
             writeFileBytes(t.target(), t.oldBytes);
         }},
        // The list builds the bytes the MD5 line vouches for, but the
        // manifest binds the file to another SHA-256.
        {"built bytes with the listed MD5 but another SHA-256",
         [](ChunkedUpdate& t, const std::string&) {
             memcpy(t.entry.sha256, sha256Hex(t.newBytes + "x").c_str(), 65);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(old, fresh);
        c.spoil(*this, other);
        size_t before = g.server.requestCount();
        uint64_t counted = 0;
        EXPECT_EQ(ChunkedNotUsed, update(&counted));
        EXPECT_EQ(entry.size, counted);
        expectOldCopyAndWholeFileBars();
        EXPECT_TRUE(g.clientRequests().empty());
        EXPECT_GT(g.server.requestCount(), before);
    }
}

TEST_F(ChunkedUpdate, OldCopyOpenForWritingElsewhereIsNotUsed) {
    std::string old = patternBytes(6 * MiB, 4);
    prepare(old, patchBytes(old, 2, 65536, 0, 0));
    ScopedHandle writer(CreateFileW(target().c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, writer.handle);
    uint64_t counted = 0;
    EXPECT_EQ(ChunkedNotUsed, update(&counted));
    writer.close();
    expectOldCopyAndWholeFileBars();
}

namespace {

void putLittle(std::string& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

// A list for a file of fileSize bytes that starts with `tiny` chunks of one
// byte spread over `pack` (each a run of its own, a step of 104,729 bytes
// apart, often backwards), each with the SHA-256 of the byte it names, and
// fills the rest with chunks of the maximum size: a list that the format
// allows and that once cost a request and some 250 bytes of memory a chunk.
// Written straight into a string of its final size.
std::string oneByteChunkList(const std::string& packName, const std::string& pack,
                             uint64_t fileSize, uint32_t tiny) {
    unsigned char byteSha[256][32];
    for (int b = 0; b < 256; b++) {
        unsigned char byte = (unsigned char)b;
        sha256Of(&byte, 1, byteSha[b]);
    }
    uint64_t rest = fileSize - tiny;
    uint32_t fillers = (uint32_t)((rest + chunkMaxSize - 1) / chunkMaxSize);
    std::string bytes;
    bytes.reserve(20 + 1 + packName.size() + (size_t)tiny * 52 + 16 + (size_t)fillers * 36);
    bytes += "VCL1";
    putLittle(bytes, fileSize, 8);
    putLittle(bytes, tiny + fillers, 4);
    putLittle(bytes, 1, 4);
    bytes += (char)packName.size();
    bytes += packName;
    for (uint32_t i = 0; i < tiny; i++) {
        uint64_t offset = (uint64_t)i * 104729 % pack.size();
        putLittle(bytes, 0, 4);
        putLittle(bytes, offset, 8);
        putLittle(bytes, 1, 4);
        bytes.append((const char*)byteSha[(unsigned char)pack[(size_t)offset]], 32);
        putLittle(bytes, 1, 4);
    }
    putLittle(bytes, 0, 4);
    putLittle(bytes, 0, 8);
    putLittle(bytes, fillers, 4);
    for (uint32_t i = 0; i < fillers; i++) {
        uint64_t size = rest > chunkMaxSize ? chunkMaxSize : rest;
        bytes += std::string(32, (char)i);
        putLittle(bytes, size, 4);
        rest -= size;
    }
    return bytes;
}

size_t workingSetBytes(bool peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    return peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize;
}

}  // namespace

// 480,000 chunks of one byte over the old release's pack in a 25 MB list
// of a 256 MiB file (a tenth of its size, so the list alone never rules it
// out): the launcher takes no more of it than a list of a file this size
// can hold, asks for no pack range and downloads the file whole.
TEST_F(ChunkedUpdate, ListOfOneByteChunksSpreadOverAPackEndsInTheWholeDownload) {
    std::string old = patternBytes(8 * MiB, 8);
    prepare(old, patchBytes(old, 2, 65536, 0, 0));
    entry.size = 256 * MiB;
    link.holder = takeFileRow(run, entry.path.c_str(), entry.size, 0);
    {
        TallyHold hold(run);
        hold.tally.totalBytesTotal = otherBytes + entry.size;
    }
    reportFigures(run, WakeLater);
    {
        TestHttpResponse hostile;
        hostile.body = oneByteChunkList(site.packNames[0], site.packs[0], entry.size, 480000);
        ASSERT_GT(hostile.body.size(), 24000000u);
        g.server.setResource(listTarget(newBytes), hostile);
    }
    size_t before = workingSetBytes(false);
    uint64_t counted = 0;
    EXPECT_EQ(ChunkedNotUsed, update(&counted));
    size_t peak = workingSetBytes(true);
    ASSERT_GT(before, 0u);
    // The server's own copy of the list, made for the request, counts too.
    EXPECT_LT(peak - std::min(peak, before), 64 * MiB);
    EXPECT_EQ(entry.size, counted);
    expectOldCopyAndWholeFileBars();
    size_t packRequests = 0;
    size_t listRequests = 0;
    for (const TestHttpRequest& request : g.server.requests()) {
        packRequests += request.target.compare(0, 14, "/chunks/packs/") == 0;
        listRequests += request.target.compare(0, 14, "/chunks/lists/") == 0;
    }
    EXPECT_EQ(0u, packRequests);
    EXPECT_LE(listRequests, 2u);
}

// A stop keeps the partial file only where resuming it whole costs less
// than building it again; what it keeps is the new file's first bytes.
TEST_F(ChunkedUpdate, StopKeepsThePartialFileOnlyWhenItsRestCostsLessThanARebuild) {
    struct Case {
        const char* name;
        bool changeAtStart;
        bool kept;
    };
    const Case cases[] = {
        {"new bytes at the start, stopped early: deleted", true, false},
        {"the last 60 % new, stopped after the rest was copied: kept", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.renewToken();
        std::string old = patternBytes(10 * MiB, 5);
        std::string fresh = old;
        if (c.changeAtStart) {
            fresh.insert(0, patternBytes(2 * MiB, 55));
        } else {
            fresh.replace(4 * MiB, 6 * MiB, patternBytes(6 * MiB, 56));
        }
        prepare(old, fresh);
        TestHttpResponse slow;
        slow.body = site.packs[1];
        slow.trickleChunk = 32768;
        slow.trickleDelayMs = 5;
        g.server.setResource(packTarget(site, 1), slow);
        uint64_t listBytes = site.lists.begin()->second.size();
        StopWhen stop(g.cancel.get(), [&] { return fileBytesDoneNow() > listBytes + 300000; });
        uint64_t counted = 0;
        EXPECT_EQ(ChunkedStopped, update(&counted));
        EXPECT_TRUE(stop.fired());
        std::string built;
        EXPECT_EQ(c.kept, readFileBytes(partial(), &built));
        EXPECT_TRUE(built == newBytes.substr(0, built.size()));
        EXPECT_EQ(c.kept, built.size() >= 4 * MiB - chunkMaxSize);
        std::string kept;
        EXPECT_TRUE(readFileBytes(target(), &kept) && kept == oldBytes);
        DeleteFileW(partial().c_str());
    }
}

namespace {

// Whole runs: a game with one big archive and small files, installed, then
// patched.
struct ChunkedRun : ::testing::Test {
    std::vector<GameFile> release(const std::string& archive, const char* note) {
        return {{"data/world.pak", archive}, {"data/notes.txt", note}, {"game.exe", "exe"}};
    }
    void installFirst(const std::string& archive) {
        first = release(archive, "one");
        g.publish(first, 1);
        serveChunks(g.server, publishChunks({}, {archive}));
        g.run();
    }
    // Publishes the second release and makes (but does not serve) its
    // chunks as a patch over the first.
    ChunkedSite publishPatch(const std::string& archive, const std::string& patched) {
        second = release(patched, "two");
        g.publish(second, 2);
        return publishChunks({archive}, {patched});
    }
    std::vector<std::string> clientRequestsSince(size_t before) {
        std::vector<std::string> client = g.clientRequests();
        return std::vector<std::string>(client.begin() + before, client.end());
    }
    void expectFolderHolds(const std::vector<GameFile>& files) {
        for (const GameFile& file : files) {
            std::string bytes;
            EXPECT_TRUE(readFileBytes(g.gamePath(file.path), &bytes) && bytes == file.bytes)
                << file.path;
            EXPECT_FALSE(fileExists(g.gamePath(file.path + ".tarndl"))) << file.path;
        }
    }
    // Serves the patch's chunks and runs: the second release comes, its
    // archive downloaded whole.
    void runExpectingTheWholeArchive(const ChunkedSite& site) {
        serveChunks(g.server, site);
        size_t clientBefore = g.clientRequests().size();
        g.run();
        EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
        expectFolderHolds(second);
        // The two files download side by side: either may ask first.
        std::vector<std::string> asked = clientRequestsSince(clientBefore);
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ((std::vector<std::string>{"/client/data/notes.txt", "/client/data/world.pak"}),
                  asked);
    }
    // Installs a 32 MiB archive whose list is one run of a pack, or two
    // runs, then patches it by chunks; gives the Range of each request for
    // the old archive's list, with their bytes and the list's size.
    std::vector<std::string> patchOldArchive(bool oneRun, uint64_t* listBytes, size_t* listSize) {
        std::string archive = patternBytes(32 * MiB, 5);
        first = release(archive, "one");
        g.publish(first, 1);
        std::vector<std::string> earlier;
        if (!oneRun) {
            earlier.push_back(archive.substr(0, 4 * MiB));
        }
        ChunkedSite installed = publishChunks(earlier, {archive});
        *listSize = installed.lists.at(md5Hex(archive)).size();
        serveChunks(g.server, installed);
        g.run();
        size_t requestsBefore = g.server.requestCount();
        std::string patched = patchBytes(archive, 4, 65536, 1000000, 1 * MiB);
        serveChunks(g.server, publishPatch(archive, patched));
        g.run();

        EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
        expectFolderHolds(second);
        std::vector<std::string> ranges;
        std::vector<TestHttpRequest> requests = g.server.requests();
        for (size_t i = requestsBefore; i < requests.size(); i++) {
            EXPECT_NE("/client/data/world.pak", requests[i].target);
            if (requests[i].target == listTarget(archive)) {
                ranges.push_back(requests[i].header("Range"));
                *listBytes += requests[i].bodyBytesSent;
            }
        }
        return ranges;
    }
    GameServer g;
    std::vector<GameFile> first;
    std::vector<GameFile> second;
};

}  // namespace

TEST_F(ChunkedRun, PatchFetchesTheListAndRangesAndFinishesLikeADownload) {
    std::string archive = patternBytes(16 * MiB, 1);
    installFirst(archive);
    size_t clientBefore = g.clientRequests().size();
    size_t requestsBefore = g.server.requestCount();

    std::string patched = patchBytes(archive, 4, 65536, 1000000, 1 * MiB);
    ChunkedSite site = publishPatch(archive, patched);
    serveChunks(g.server, site);
    // The total bar's lowest total during the run (sampled every
    // millisecond by a watcher that never stops anything): while the
    // archive is built, it counts for what is fetched of it, not its size.
    uint64_t lowestTotal = UINT64_MAX;
    {
        StopWhen watch(g.cancel.get(), [&] {
            StateLockHold hold;
            if (launcher.totalBytesTotal > 0 && launcher.totalBytesTotal < lowestTotal) {
                lowestTotal = launcher.totalBytesTotal;
            }
            return false;
        });
        g.run();
    }

    StateLockHold hold;
    EXPECT_STREQ(L"Update finished (version 2). Have fun!", launcher.statusText);
    EXPECT_EQ(Ready, launcher.updatePhase);
    expectFolderHolds(second);
    EXPECT_EQ(g.expectedCacheLine(second[0]) + g.expectedCacheLine(second[1]) +
                  g.expectedCacheLine(second[2]),
              g.cacheText());
    EXPECT_EQ((std::vector<std::string>{"/client/data/notes.txt"}),
              clientRequestsSince(clientBefore));
    std::vector<std::string> chunkRequests;
    uint64_t chunkBytes = 0;
    std::vector<TestHttpRequest> requests = g.server.requests();
    for (size_t i = requestsBefore; i < requests.size(); i++) {
        if (requests[i].target.compare(0, 8, "/chunks/") == 0) {
            chunkRequests.push_back(requests[i].target);
            chunkBytes += requests[i].bodyBytesSent;
        }
    }
    // The cache vouches for the old archive, so its own list gives its
    // chunks: nothing of it is cut or hashed.
    EXPECT_EQ((std::vector<std::string>{listTarget(patched), listTarget(archive),
                                        packTarget(site, 1)}),
              chunkRequests);
    EXPECT_LT(chunkBytes, patched.size() / 5);
    EXPECT_EQ(3 + chunkBytes, lowestTotal);
}

// A vouched old archive that was published whole is one run of a pack: the
// first bytes of its list say where, and the rest of the list is not
// fetched. One that was itself built from two packs needs its whole list.
TEST_F(ChunkedRun, OldArchivePublishedWholeNeedsOnlyTheHeadOfItsList) {
    uint64_t listBytes = 0;
    size_t listSize = 0;
    EXPECT_EQ((std::vector<std::string>{"bytes=0-1023"}), patchOldArchive(true, &listBytes, &listSize));
    EXPECT_EQ(1024u, listBytes);
}

TEST_F(ChunkedRun, OldArchiveOfTwoRunsNeedsItsWholeList) {
    uint64_t listBytes = 0;
    size_t listSize = 0;
    EXPECT_EQ((std::vector<std::string>{"bytes=0-1023", ""}),
              patchOldArchive(false, &listBytes, &listSize));
    EXPECT_EQ(1024u + listSize, listBytes);
}

TEST_F(ChunkedRun, ChunkOfTheWrongContentEndsInTheWholeDownload) {
    std::string archive = patternBytes(8 * MiB, 2);
    installFirst(archive);
    ChunkedSite site = publishPatch(archive, patchBytes(archive, 2, 65536, 0, 65536));
    site.packs[1][site.packs[1].size() - 10] ^= 1;
    runExpectingTheWholeArchive(site);
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == "/client/data/world.pak") {
            EXPECT_FALSE(request.hasHeader("Range"));
        }
    }
}

// The cache vouches for an old archive that something changed in place,
// size and write time kept: the chunks its list promises are not all
// there, the built file's MD5 differs, and the archive comes whole.
TEST_F(ChunkedRun, OldCopyChangedBehindTheCacheEndsInTheWholeDownload) {
    std::string archive = patternBytes(8 * MiB, 4);
    installFirst(archive);
    std::wstring path = g.gamePath("data/world.pak");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FILETIME written;
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    LARGE_INTEGER at;
    at.QuadPart = 6 * MiB;
    DWORD done = 0;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
                WriteFile(h, "XXXX", 4, &done, nullptr));
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);

    ChunkedSite site = publishPatch(archive, patchBytes(archive, 2, 65536, 0, 65536));
    runExpectingTheWholeArchive(site);
}

// A stop while the archive is built, then the next run: by chunks again
// when the partial file was dropped, by resuming it when it was kept.
TEST_F(ChunkedRun, StoppedWhileBuildingTheNextRunFinishes) {
    std::string archive = patternBytes(8 * MiB, 3);
    installFirst(archive);
    ChunkedSite site = publishPatch(archive, patchBytes(archive, 2, 65536, 10000, 1 * MiB));
    serveChunks(g.server, site);
    TestHttpResponse slow;
    slow.body = site.packs[1];
    slow.trickleChunk = 16384;
    slow.trickleDelayMs = 5;
    g.server.queueResponse(packTarget(site, 1), slow);
    {
        // The total: the file row may have gone on to the small files.
        StopWhen stop(g.cancel.get(), [] {
            StateLockHold hold;
            return launcher.totalBytesDone > 400000;
        });
        g.run();
        EXPECT_TRUE(stop.fired());
    }
    std::string bytes;
    EXPECT_TRUE(readFileBytes(g.gamePath("data/world.pak"), &bytes) && bytes == archive);
    EXPECT_FALSE(fileExists(g.gamePath("data/world.pak.tarndl")));

    g.renewToken();
    size_t clientBefore = g.clientRequests().size();
    g.run();
    EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
    expectFolderHolds(second);
    EXPECT_EQ((std::vector<std::string>{"/client/data/notes.txt"}),
              clientRequestsSince(clientBefore));
}

TEST_F(ChunkedRun, PartialFileOfAWholeDownloadIsResumedAsItIs) {
    std::string archive = patternBytes(6 * MiB, 4);
    installFirst(archive);
    std::string patched = patchBytes(archive, 2, 65536, 0, 65536);
    serveChunks(g.server, publishPatch(archive, patched));
    ASSERT_TRUE(writeFileBytes(g.gamePath("data/world.pak.tarndl"), patched.substr(0, 5 * MiB)));
    size_t requestsBefore = g.server.requestCount();
    g.run();

    expectFolderHolds(second);
    std::vector<TestHttpRequest> requests = g.server.requests();
    for (size_t i = requestsBefore; i < requests.size(); i++) {
        EXPECT_NE(0, requests[i].target.compare(0, 8, "/chunks/")) << requests[i].target;
        if (requests[i].target == "/client/data/world.pak") {
            EXPECT_EQ("bytes=" + std::to_string(5 * MiB) + "-", requests[i].header("Range"));
        }
    }
}

// Repair trusts no cache record, not even for the old copy a chunked patch
// builds from: an archive damaged under its size and time is cut and
// hashed as it is, and only the chunk it lost is fetched.
TEST_F(ChunkedRun, RepairRebuildsADamagedArchiveFromItsOwnGoodChunks) {
    std::string archive = patternBytes(8 * MiB, 5);
    installFirst(archive);
    std::wstring path = g.gamePath("data/world.pak");
    {
        ScopedHandle h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, h.handle);
        FILETIME written;
        ASSERT_TRUE(GetFileTime(h.handle, nullptr, nullptr, &written));
        LARGE_INTEGER at;
        at.QuadPart = 6 * MiB;
        DWORD done = 0;
        ASSERT_TRUE(SetFilePointerEx(h.handle, at, nullptr, FILE_BEGIN) &&
                    WriteFile(h.handle, "XXXX", 4, &done, nullptr));
        ASSERT_TRUE(SetFileTime(h.handle, nullptr, nullptr, &written));
    }
    size_t requestsBefore = g.server.requestCount();
    size_t clientBefore = g.clientRequests().size();
    g.run();
    EXPECT_EQ(L"Your game is up to date (version 1).", statusNow());

    g.run(RepairRun);
    EXPECT_EQ(L"Update finished (version 1). Have fun!", statusNow());
    expectFolderHolds(first);
    EXPECT_TRUE(clientRequestsSince(clientBefore).empty());
    std::vector<std::string> chunkTargets;
    uint64_t chunkBytes = 0;
    std::vector<TestHttpRequest> requests = g.server.requests();
    for (size_t i = requestsBefore; i < requests.size(); i++) {
        if (requests[i].target.compare(0, 8, "/chunks/") == 0) {
            chunkTargets.push_back(requests[i].target);
            chunkBytes += requests[i].bodyBytesSent;
        }
    }
    ChunkedSite site = publishChunks({}, {archive});
    EXPECT_EQ((std::vector<std::string>{listTarget(archive), packTarget(site, 1)}), chunkTargets);
    EXPECT_LT(chunkBytes, (uint64_t)MiB);
}
