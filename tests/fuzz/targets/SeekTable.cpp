// The seek table at a compressed object's end, for a file and object size
// taken from the input's first bytes: an accepted table keeps every bound
// the launcher resumes by, written again gives the same bytes, and its
// resume points lie at frame starts.
#include <stdint.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "protocol/SeekTable.h"

static void checkResumePoint(const std::vector<SeekFrame>& frames, uint64_t fileSize,
                             uint64_t objectSize, uint64_t rawDone) {
    uint64_t rawStart = 0;
    uint64_t compressedStart = 0;
    seekResumePoint(frames, rawDone, &rawStart, &compressedStart);
    FUZZ_CHECK(rawStart % zstdFrameRawSize == 0 || rawStart == fileSize);
    FUZZ_CHECK(rawStart <= rawDone);
    FUZZ_CHECK(rawDone >= fileSize || rawDone - rawStart < zstdFrameRawSize);
    FUZZ_CHECK(rawStart <= fileSize);
    FUZZ_CHECK(compressedStart + seekTableBytes(frames.size()) <= objectSize);
    FUZZ_CHECK((rawStart == fileSize) ==
               (compressedStart + seekTableBytes(frames.size()) == objectSize));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    // Files up to 2^40 bytes: large counts without tables too big to fuzz.
    uint64_t fileSize = takeU32(input) | (uint64_t)takeByte(input) << 32;
    uint64_t objectSize = takeU32(input) | (uint64_t)takeU32(input) << 32;
    uint64_t rawDone = takeU32(input) | (uint64_t)takeByte(input) << 32;
    std::vector<SeekFrame> frames;
    if (!parseSeekTable(input.at, input.left, fileSize, objectSize, frames)) {
        FUZZ_CHECK(frames.empty());
        return 0;
    }
    FUZZ_CHECK(frames.size() == seekFrameCount(fileSize));
    FUZZ_CHECK(input.left == seekTableBytes(frames.size()));
    uint64_t raw = 0;
    uint64_t compressed = input.left;
    for (size_t i = 0; i < frames.size(); i++) {
        FUZZ_CHECK(frames[i].compressed > 0);
        FUZZ_CHECK(frames[i].raw == zstdFrameRawSize || i + 1 == frames.size());
        FUZZ_CHECK(frames[i].raw > 0 && frames[i].raw <= zstdFrameRawSize);
        raw += frames[i].raw;
        compressed += frames[i].compressed;
    }
    FUZZ_CHECK(raw == fileSize && compressed == objectSize);

    std::string bytes;
    formatSeekTable(frames, bytes);
    FUZZ_CHECK(bytes == std::string((const char*)input.at, input.left));
    std::vector<SeekFrame> again;
    FUZZ_CHECK(parseSeekTable((const unsigned char*)bytes.data(), bytes.size(), fileSize,
                              objectSize, again));
    FUZZ_CHECK(again.size() == frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        FUZZ_CHECK(again[i].compressed == frames[i].compressed && again[i].raw == frames[i].raw);
    }
    checkResumePoint(frames, fileSize, objectSize, rawDone);
    checkResumePoint(frames, fileSize, objectSize, rawDone % (fileSize + 1));
    return 0;
}
