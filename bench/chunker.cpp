// Cutting a local file into chunks, as the launcher cuts an old file before
// a chunked update (bench/chunker.sh runs it beside md5sum):
//   bench_chunker FILE ROUNDS [COPY]
// Measures, best of ROUNDS each:
//   read    the file read with Win32 in 1 MiB blocks, nothing else
//   cut     read and cut (the figure)
//   sha256  read, cut and a BCrypt SHA-256 of every chunk
// and with COPY, once: the file copied to COPY in 4 MiB blocks and flushed
// to disk, the least that building a new file of its size costs.
// Prints key=value lines.
#include <windows.h>
#include <bcrypt.h>
#include <stdio.h>
#include <stdlib.h>


#include "BenchClock.h"
#include "protocol/Chunker.h"

namespace {

struct Totals {
    uint64_t bytes = 0;
    uint64_t chunks = 0;
    uint64_t check = 0;  // keeps the work from being optimised away
};

enum Work { ReadOnly, Cut, CutAndHash };

struct ChunkHash {
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~ChunkHash() {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (provider) {
            BCryptCloseAlgorithmProvider(provider, 0);
        }
    }
    bool begin() {
        if (hash) {
            BCryptDestroyHash(hash);
            hash = nullptr;
        }
        return BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
    }
};

bool pass(const wchar_t* path, Work work, Totals& totals) {
    static unsigned char block[1 << 20];
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ChunkHash sha;
    if (work == CutAndHash &&
        (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&sha.provider, BCRYPT_SHA256_ALGORITHM,
                                                     nullptr, 0)) ||
         !sha.begin())) {
        CloseHandle(file);
        return false;
    }
    Chunker chunker;
    DWORD got = 0;
    while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0) {
        totals.bytes += got;
        totals.check += block[got - 1];
        if (work == ReadOnly) {
            continue;
        }
        size_t at = 0;
        while (at < got) {
            bool cut;
            size_t taken = findChunkEnd(chunker, block + at, got - at, cut);
            if (work == CutAndHash) {
                BCryptHashData(sha.hash, block + at, (ULONG)taken, 0);
            }
            at += taken;
            if (cut) {
                totals.chunks++;
                if (work == CutAndHash) {
                    unsigned char digest[32];
                    BCryptFinishHash(sha.hash, digest, 32, 0);
                    totals.check += digest[0];
                    sha.begin();
                }
            }
        }
    }
    totals.chunks += chunker.length > 0 ? 1 : 0;
    CloseHandle(file);
    return true;
}

double best(const wchar_t* path, Work work, int rounds, Totals& totals) {
    double fastest = 0;
    for (int round = 0; round < rounds; round++) {
        totals = Totals();
        double start = now();
        if (!pass(path, work, totals)) {
            return -1;
        }
        double seconds = now() - start;
        if (round == 0 || seconds < fastest) {
            fastest = seconds;
        }
    }
    return fastest;
}

}  // namespace

// Seconds to copy and flush, or -1.
double copyAndFlush(const wchar_t* from, const wchar_t* to) {
    static unsigned char block[4 << 20];
    double start = now();
    HANDLE in = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HANDLE out = CreateFileW(to, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    bool copied = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    DWORD got = 0;
    while (copied && ReadFile(in, block, sizeof(block), &got, nullptr) && got > 0) {
        DWORD put = 0;
        copied = WriteFile(out, block, got, &put, nullptr) && put == got;
    }
    copied = copied && FlushFileBuffers(out);
    if (in != INVALID_HANDLE_VALUE) {
        CloseHandle(in);
    }
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
    }
    DeleteFileW(to);
    return copied ? now() - start : -1;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_chunker FILE ROUNDS [COPY]\n");
        return 2;
    }
    int rounds = _wtoi(argv[2]);
    Totals totals;
    const char* names[] = {"read", "cut", "sha256"};
    const Work works[] = {ReadOnly, Cut, CutAndHash};
    for (int i = 0; i < 3; i++) {
        double seconds = best(argv[1], works[i], rounds < 1 ? 1 : rounds, totals);
        if (seconds < 0) {
            fprintf(stderr, "cannot read the file\n");
            return 1;
        }
        printf("%s_seconds=%.4f\n%s_mib_per_s=%.1f\n", names[i], seconds, names[i],
               totals.bytes / 1048576.0 / seconds);
    }
    if (argc >= 4) {
        double seconds = copyAndFlush(argv[1], argv[3]);
        if (seconds < 0) {
            fprintf(stderr, "cannot copy the file\n");
            return 1;
        }
        printf("copy_flush_seconds=%.4f\n", seconds);
    }
    printf("bytes=%llu\nchunks=%llu\ncheck=%llu\n", (unsigned long long)totals.bytes,
           (unsigned long long)totals.chunks, (unsigned long long)totals.check);
    return 0;
}
