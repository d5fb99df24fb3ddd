/*
 * Writes and reads the table of frame sizes that goes with a compressed object, and finds where to
 * resume in it. The layout is an 8-byte header, 8 bytes per frame and a 9-byte footer, numbers
 * with the low byte first. parseSeekTable takes the frame count from the file size and not from
 * the table, so for a given file it accepts one table length and one set of raw sizes.
 * seekResumePoint then sums over such frames.
 */
#include "protocol/SeekTable.h"

static const uint32_t skippableMagic = 0x184D2A5E;
static const uint32_t seekableMagic = 0x8F92EAB1;
// The skippable frame's header: magic and frame size.
static const uint64_t headerBytes = 8;
// The footer: frame count, descriptor, magic.
static const uint64_t footerBytes = 9;

uint64_t seekFrameCount(uint64_t fileSize) {
    // Rounds up without adding to fileSize first, which could overflow near the 64-bit limit.
    return fileSize / zstdFrameRawSize + (fileSize % zstdFrameRawSize != 0 ? 1 : 0);
}

uint64_t seekTableBytes(uint64_t frameCount) {
    return 8 * frameCount + headerBytes + footerBytes;
}

static void putU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

static uint32_t readU32(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
           (uint32_t)at[3] << 24;
}

void formatSeekTable(const std::vector<SeekFrame>& frames, std::string& bytes) {
    bytes.clear();
    bytes.reserve((size_t)seekTableBytes(frames.size()));
    putU32(bytes, skippableMagic);
    // The size field leaves out the 8 header bytes: two frames give 25, in a table of 33 bytes.
    putU32(bytes, (uint32_t)(8 * frames.size() + footerBytes));
    for (const SeekFrame& frame : frames) {
        putU32(bytes, frame.compressed);
        putU32(bytes, frame.raw);
    }
    putU32(bytes, (uint32_t)frames.size());
    bytes += '\0';
    putU32(bytes, seekableMagic);
}

bool parseSeekTable(const unsigned char* bytes, size_t count, uint64_t fileSize,
                    uint64_t objectSize, std::vector<SeekFrame>& frames) {
    frames.clear();
    uint64_t n = seekFrameCount(fileSize);
    // The frame size field is 32 bits: that bounds n long before memory does.
    if (n == 0 || n > (UINT32_MAX - footerBytes) / 8 || count != seekTableBytes(n)) {
        return false;
    }
    const unsigned char* footer = bytes + count - footerBytes;
    if (readU32(bytes) != skippableMagic || readU32(bytes + 4) != 8 * n + footerBytes ||
        readU32(footer) != n || footer[4] != 0 || readU32(footer + 5) != seekableMagic) {
        return false;
    }
    // n is at most 2^29 and each size below 2^32: the sum stays far from
    // overflow.
    uint64_t compressedTotal = count;
    // The last frame holds what remains, from 1 byte up to a full frame when the file divides
    // evenly.
    uint64_t lastRaw = fileSize - (n - 1) * zstdFrameRawSize;
    frames.reserve((size_t)n);
    for (uint64_t i = 0; i < n; i++) {
        SeekFrame frame;
        frame.compressed = readU32(bytes + headerBytes + 8 * i);
        frame.raw = readU32(bytes + headerBytes + 8 * i + 4);
        uint64_t wantRaw = i + 1 == n ? lastRaw : zstdFrameRawSize;
        if (frame.compressed == 0 || frame.raw != wantRaw) {
            frames.clear();
            return false;
        }
        compressedTotal += frame.compressed;
        frames.push_back(frame);
    }
    // The total began with the table's own length, so frames and table together must make up the
    // whole object.
    if (compressedTotal != objectSize) {
        frames.clear();
        return false;
    }
    return true;
}

void seekResumePoint(const std::vector<SeekFrame>& frames, uint64_t rawDone,
                     uint64_t* rawStart, uint64_t* compressedStart) {
    uint64_t raw = 0;
    uint64_t compressed = 0;
    for (const SeekFrame& frame : frames) {
        // Stops at the frame that holds byte rawDone. With raw sizes 100, 100 and 50, both 100 and
        // 150 give start 100, and 250 gives the end of the last frame.
        if (rawDone < raw + frame.raw) {
            break;
        }
        raw += frame.raw;
        compressed += frame.compressed;
    }
    *rawStart = raw;
    *compressedStart = compressed;
}
