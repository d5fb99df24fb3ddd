// Compressed objects decoded as they arrive: whole or in any pieces they
// give back the file, and damage, garbage and bytes beyond the bounds are
// told apart from a body that merely stopped.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "ZstdObject.h"
#include "net/ZstdStream.h"
#include "update/ZstdReceiver.h"

namespace {

struct Decoded {
    std::string bytes;
    DWORD thread = 0;
    size_t refuseAfter = (size_t)-1;  // refuse once this much has come
};

bool keep(const unsigned char* bytes, size_t count, void* context) {
    Decoded* d = (Decoded*)context;
    d->thread = GetCurrentThreadId();
    if (d->bytes.size() >= d->refuseAfter) {
        return false;
    }
    d->bytes.append((const char*)bytes, count);
    return true;
}

struct Outcome {
    ZstdFeed fed;
    bool complete;
};

// Feeds object cut at the given offsets (ascending) with the listed bounds.
Outcome feed(const std::string& object, const std::vector<size_t>& cuts, uint64_t listed,
             uint64_t fileSize, Decoded* out) {
    ZstdStream z;
    EXPECT_TRUE(zstdBegin(z, listed, fileSize));
    ZstdFeed fed = ZstdFed;
    size_t at = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(object.size());
    for (size_t end : ends) {
        if (fed != ZstdFed) {
            break;
        }
        fed = zstdFeed(z, (const unsigned char*)object.data() + at, end - at, keep, out);
        at = end;
    }
    return {fed, zstdComplete(z)};
}

// Offsets within each kind of place of an object: a frame's header, its
// blocks, a frame's end, the seek table's header, entries and footer.
std::vector<size_t> boundaryCuts(const std::vector<SeekFrame>& frames, size_t objectSize) {
    std::vector<size_t> cuts;
    size_t at = 0;
    for (const SeekFrame& frame : frames) {
        cuts.push_back(at + 1);
        cuts.push_back(at + 5);
        cuts.push_back(at + frame.compressed / 2);
        cuts.push_back(at + frame.compressed - 1);
        at += frame.compressed;
        cuts.push_back(at);
    }
    cuts.push_back(at + 4);
    cuts.push_back(at + 8);
    cuts.push_back(at + 12);
    cuts.push_back(objectSize - 9);
    cuts.push_back(objectSize - 1);
    std::vector<size_t> inside;
    for (size_t cut : cuts) {
        if (cut > 0 && cut < objectSize && (inside.empty() || cut > inside.back())) {
            inside.push_back(cut);
        }
    }
    return inside;
}

}  // namespace

TEST(ZstdStream, GivesBackTheFileWholeOrInAnyPieces) {
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"one byte", "x"},
        {"one frame exactly", compressibleBytes(1 << 20, 2)},
        {"a frame and a byte", compressibleBytes((1 << 20) + 1, 3)},
        {"three frames, the last short", compressibleBytes(2621440 + 12345, 4)},
        {"incompressible", patternBytes(1500000, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SeekFrame> frames;
        std::string object = zstdObjectBytes(c.file, 3, &frames);
        std::vector<std::vector<size_t>> ways = {{}, boundaryCuts(frames, object.size())};
        std::vector<size_t> bytewise;
        for (size_t at = 1; at < object.size() && at < 4000; at++) {
            bytewise.push_back(at);
        }
        ways.push_back(bytewise);
        for (const std::vector<size_t>& cuts : ways) {
            Decoded out;
            Outcome o = feed(object, cuts, object.size(), c.file.size(), &out);
            EXPECT_EQ(ZstdFed, o.fed) << cuts.size() << " cuts";
            EXPECT_TRUE(o.complete) << cuts.size() << " cuts";
            EXPECT_TRUE(out.bytes == c.file) << cuts.size() << " cuts";
        }
    }
}

// A body that stopped anywhere before its end is not complete, yet not
// damaged: what it gave is the file's beginning.
TEST(ZstdStream, ABodyThatStopsIsIncompleteNotDamaged) {
    std::string file = compressibleBytes(2621440, 6);
    std::vector<SeekFrame> frames;
    std::string object = zstdObjectBytes(file, 3, &frames);
    for (size_t cut : boundaryCuts(frames, object.size())) {
        SCOPED_TRACE(cut);
        Decoded out;
        Outcome o = feed(object.substr(0, cut), {}, object.size(), file.size(), &out);
        EXPECT_EQ(ZstdFed, o.fed);
        EXPECT_FALSE(o.complete);
        EXPECT_EQ(0, file.compare(0, out.bytes.size(), out.bytes));
    }
}

TEST(ZstdStream, DamageGarbageAndBytesBeyondTheBoundsAreRefused) {
    std::string file = compressibleBytes(2621440, 7);
    std::vector<SeekFrame> frames;
    std::string object = zstdObjectBytes(file, 3, &frames);
    size_t second = frames[0].compressed;  // where the second frame begins
    std::string badMagic = object;
    badMagic[second] ^= 0x40;
    // Each frame's header: magic, descriptor (single segment with a 4-byte
    // content size for 1 MiB), content size; its first block after it.
    ASSERT_EQ((char)0xA0, object[4]);
    size_t headerBytes = 9;
    std::string reservedBlock = object;
    reservedBlock[headerBytes] = (char)(reservedBlock[headerBytes] | 0x06);
    // A frame asking for a 4 MiB window, which a decoder would give it by
    // default: a hostile server asking for memory.
    std::string hugeWindow = object.substr(0, 4) + std::string(1, '\0') +
                             std::string(1, (char)(12 << 3)) + object.substr(headerBytes);
    std::string longer = object + "garbage!garbage!";
    std::string shortTail = object + "ab";
    struct Case {
        const char* what;
        std::string body;
        uint64_t listed;
        uint64_t fileSize;
    };
    const Case cases[] = {
        {"a frame's magic", badMagic, badMagic.size(), file.size()},
        {"a reserved block", reservedBlock, reservedBlock.size(), file.size()},
        {"a huge window", hugeWindow, hugeWindow.size(), file.size()},
        {"garbage after the table", longer, longer.size(), file.size()},
        {"a short tail after the table", shortTail, shortTail.size(), file.size()},
        {"more than listed", object, object.size() - 1, file.size()},
        {"more than the file", object, object.size(), file.size() - 1},
        {"the table cut off", object.substr(0, object.size() - 3), object.size() - 3,
         file.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool pieces : {false, true}) {
            std::vector<size_t> cuts;
            if (pieces) {
                for (size_t at = 65536; at < c.body.size(); at += 65536) {
                    cuts.push_back(at);
                }
            }
            Decoded out;
            Outcome o = feed(c.body, cuts, c.listed, c.fileSize, &out);
            EXPECT_FALSE(o.fed == ZstdFed && o.complete) << pieces;
            EXPECT_NE(ZstdSinkRefused, o.fed);
            EXPECT_LE(out.bytes.size(), c.fileSize);
        }
    }
}

TEST(ZstdStream, ASinkThatRefusesEndsTheDecoding) {
    std::string file = compressibleBytes(2621440, 8);
    std::string object = zstdObjectBytes(file);
    Decoded out;
    out.refuseAfter = 1 << 20;
    Outcome o = feed(object, {}, object.size(), file.size(), &out);
    EXPECT_EQ(ZstdSinkRefused, o.fed);
    EXPECT_FALSE(o.complete);
}

// The receiver gives the same on the receiving thread and on its own, in
// pieces as the network hands them; its own thread is the one that writes.
TEST(ZstdReceiver, DecodesInlineOrOnItsOwnThread) {
    std::string file = compressibleBytes(5 * 1048576 + 777, 9);
    std::string object = zstdObjectBytes(file);
    std::string damaged = object;
    damaged[object.size() / 2] ^= 0x55;
    damaged[object.size() / 2 + 1] ^= 0x55;
    damaged[0] ^= 0x01;
    for (bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread);
        for (size_t piece : {(size_t)1000, (size_t)65536}) {
            Decoded out;
            ZstdReceiver r;
            ASSERT_TRUE(receiverBegin(r, object.size(), file.size(), keep, &out, ownThread));
            bool taken = true;
            for (size_t at = 0; at < object.size() && taken; at += piece) {
                size_t count = object.size() - at < piece ? object.size() - at : piece;
                taken = receiverTake(r, (const unsigned char*)object.data() + at, count);
            }
            EXPECT_TRUE(taken);
            EXPECT_EQ(ZstdFed, receiverFinish(r));
            EXPECT_TRUE(zstdComplete(r.stream));
            EXPECT_TRUE(out.bytes == file);
            EXPECT_EQ(ownThread, out.thread != GetCurrentThreadId());
        }
        Decoded bad;
        ZstdReceiver r;
        ASSERT_TRUE(receiverBegin(r, damaged.size(), file.size(), keep, &bad, ownThread));
        for (size_t at = 0; at < damaged.size(); at += 65536) {
            size_t count = damaged.size() - at < 65536 ? damaged.size() - at : 65536;
            if (!receiverTake(r, (const unsigned char*)damaged.data() + at, count)) {
                break;
            }
        }
        EXPECT_EQ(ZstdDamaged, receiverFinish(r));
    }
}
