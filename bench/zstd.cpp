// The launcher's decoding of a compressed object, as a download feeds it:
//   bench_zstd MIB ROUNDS [OBJECT]
// Builds MIB MiB of game-like bytes in memory (text lines, tables of
// numbers, sparse binary records and a share of random bytes), compresses
// them as the publisher does (1 MiB frames at level 3, then the seek
// table), and decodes the object through ZstdStream in the 64 KiB pieces
// the transfer hands over, best of ROUNDS, on this one thread. With OBJECT
// the object is also written there (for a native baseline). Prints
// key=value lines; the figure is MiB/s of decoded output.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <zstd.h>

#include "BenchClock.h"
#include "net/ZstdStream.h"
#include "protocol/SeekTable.h"

namespace {

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

// One MiB of each kind in turn: what a game build holds that compresses.
void appendGameLike(std::string& out, size_t size) {
    static const char* const words[] = {"lantern", "harbour", "mesh", "shader", "quest",
                                        "ember",   "vale",    "dusk", "=",      "{"};
    uint32_t state = 25;
    int kind = 0;
    while (out.size() < size) {
        size_t end = out.size() + (1 << 20);
        switch (kind++ % 4) {
        case 0:  // dialogue and scripts
            while (out.size() < end) {
                out += words[nextRandom(state) % 10];
                out += (nextRandom(state) % 9) ? ' ' : '\n';
            }
            break;
        case 1:  // tables of numbers
            while (out.size() < end) {
                out += std::to_string(nextRandom(state) % 1000);
                out += (nextRandom(state) % 16) ? ',' : '\n';
            }
            break;
        case 2:  // sparse records of a binary format
            while (out.size() < end) {
                out.append(56, '\0');
                uint32_t value = nextRandom(state);
                out.append((const char*)&value, 4);
                out.append("REC1", 4);
            }
            break;
        default:  // already packed: random bytes
            while (out.size() < end) {
                uint32_t value = nextRandom(state);
                out.append((const char*)&value, 4);
            }
        }
    }
    out.resize(size);
}

std::string compressObject(const std::string& bytes) {
    std::string object;
    std::vector<SeekFrame> frames;
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    std::string frame(ZSTD_compressBound(zstdFrameRawSize), '\0');
    for (size_t at = 0; at < bytes.size(); at += zstdFrameRawSize) {
        size_t raw = bytes.size() - at < zstdFrameRawSize ? bytes.size() - at : zstdFrameRawSize;
        size_t size = ZSTD_compress2(context, &frame[0], frame.size(), bytes.data() + at, raw);
        if (ZSTD_isError(size)) {
            ZSTD_freeCCtx(context);
            return std::string();
        }
        object.append(frame.data(), size);
        frames.push_back({(uint32_t)size, (uint32_t)raw});
    }
    ZSTD_freeCCtx(context);
    std::string table;
    formatSeekTable(frames, table);
    return object + table;
}

struct Output {
    uint64_t bytes = 0;
    uint64_t check = 0;  // keeps the work from being optimised away
};

bool take(const unsigned char* bytes, size_t count, void* context) {
    Output* out = (Output*)context;
    out->bytes += count;
    out->check += bytes[count - 1];
    return true;
}

// Seconds to decode the object once, or -1 when it does not decode whole.
double decodeOnce(const std::string& object, uint64_t fileSize, Output& out) {
    const size_t piece = 65536;
    double start = now();
    ZstdStream z;
    if (!zstdBegin(z, object.size(), fileSize)) {
        return -1;
    }
    for (size_t at = 0; at < object.size(); at += piece) {
        size_t count = object.size() - at < piece ? object.size() - at : piece;
        if (zstdFeed(z, (const unsigned char*)object.data() + at, count, take, &out) != ZstdFed) {
            return -1;
        }
    }
    double seconds = now() - start;
    return zstdComplete(z) && out.bytes == fileSize ? seconds : -1;
}

bool writeObject(const wchar_t* path, const std::string& object) {
    FILE* file = _wfopen(path, L"wb");
    if (!file) {
        return false;
    }
    bool written = fwrite(object.data(), 1, object.size(), file) == object.size();
    return fclose(file) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_zstd MIB ROUNDS [OBJECT]\n");
        return 2;
    }
    size_t size = (size_t)_wtoi(argv[1]) << 20;
    int rounds = _wtoi(argv[2]) < 1 ? 1 : _wtoi(argv[2]);
    std::string bytes;
    bytes.reserve(size + 64);
    appendGameLike(bytes, size);
    double start = now();
    std::string object = compressObject(bytes);
    double compressSeconds = now() - start;
    if (object.empty()) {
        fprintf(stderr, "cannot compress\n");
        return 1;
    }
    if (argc >= 4 && !writeObject(argv[3], object)) {
        fprintf(stderr, "cannot write the object\n");
        return 1;
    }
    double fastest = 0;
    Output out;
    for (int round = 0; round < rounds; round++) {
        out = Output();
        double seconds = decodeOnce(object, bytes.size(), out);
        if (seconds < 0) {
            fprintf(stderr, "the object did not decode to its file\n");
            return 1;
        }
        if (round == 0 || seconds < fastest) {
            fastest = seconds;
        }
    }
    printf("file_bytes=%llu\nobject_bytes=%llu\nratio=%.2f\ncompress_seconds=%.3f\n",
           (unsigned long long)bytes.size(), (unsigned long long)object.size(),
           (double)bytes.size() / (double)object.size(), compressSeconds);
    printf("decode_seconds=%.4f\ndecode_mib_per_s=%.1f\ncheck=%llu\n", fastest,
           bytes.size() / 1048576.0 / fastest, (unsigned long long)out.check);
    return 0;
}
