// The seek table at the end of a compressed object
// objects/<xx>/<md5>-<size>.zst: the file in independent zstd frames of
// zstdFrameRawSize bytes each (the last holds the rest), back to back, then
// one skippable frame in zstd's seekable format that lists them, so any
// zstd decoder gives back exactly the file and a reader can resume at a
// frame's start. Little-endian:
//   u32 0x184D2A5E, u32 frame size 8 n + 9,
//   n times: u32 compressed size, u32 decompressed size,
//   u32 n, u8 descriptor 0 (no checksums), u32 0x8F92EAB1.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

const uint32_t zstdFrameRawSize = 1 << 20;

struct SeekFrame {
    uint32_t compressed;
    uint32_t raw;
};

// How many frames a file of fileSize bytes is cut into: ceil(size / 1 MiB).
uint64_t seekFrameCount(uint64_t fileSize);

// The table's bytes for frameCount frames: 8 n + 17.
uint64_t seekTableBytes(uint64_t frameCount);

// The table's bytes (what was in `bytes` is replaced).
void formatSeekTable(const std::vector<SeekFrame>& frames, std::string& bytes);

// The table from exactly seekTableBytes(seekFrameCount(fileSize)) bytes at
// the object's end: refuses a wrong magic, count, descriptor, a raw size
// that is not 1 MiB (the last: the rest of fileSize), a compressed size of
// 0, and compressed sizes that with the table do not add up to objectSize.
// A file of 0 bytes has no compressed object, so no table either.
bool parseSeekTable(const unsigned char* bytes, size_t count, uint64_t fileSize,
                    uint64_t objectSize, std::vector<SeekFrame>& frames);

// Where to go on from a partial file of rawDone bytes: the start of the
// frame that holds byte rawDone (raw and compressed offsets). At or past
// the end of the frames: their end.
void seekResumePoint(const std::vector<SeekFrame>& frames, uint64_t rawDone,
                     uint64_t* rawStart, uint64_t* compressedStart);
