// MD5 of a local file, with progress and cancellation.
#pragma once

#include <stdint.h>

#include "net/CancelToken.h"

// What one thread needs to hash files: its own 1 MiB read block and its own
// CryptoAPI provider (the platform promises nothing for a provider that
// threads share). Acquiring a provider takes milliseconds under Wine, so a
// thread keeps one for all its files.
struct DigestScratch {
    unsigned char* block;
    uintptr_t provider;  // HCRYPTPROV
    uint32_t blockBytes;
};

// The check pass reads whole game folders in blocks of 1 MiB; a transfer
// reads back the file it has just written, from the cache, in smaller
// ones, so that eight of them stay light.
const uint32_t checkDigestBlock = 1048576;
const uint32_t transferDigestBlock = 262144;

// False when the block or the provider cannot be had; close it either way.
bool openDigestScratch(DigestScratch* scratch, uint32_t blockBytes);
void closeDigestScratch(DigestScratch* scratch);

// Holds a thread's scratch for a scope.
struct DigestScratchHold {
    explicit DigestScratchHold(uint32_t blockBytes)
        : ready(openDigestScratch(&scratch, blockBytes)) {}
    ~DigestScratchHold() { closeDigestScratch(&scratch); }
    DigestScratchHold(const DigestScratchHold&) = delete;
    DigestScratchHold& operator=(const DigestScratchHold&) = delete;
    DigestScratch scratch;
    bool ready;
};

// Told the length of each block once it is hashed.
typedef void (*DigestProgress)(uint32_t bytes, void* context);

// Writes 32 lower-case hex digits and a zero into digestText (33 bytes) and
// returns 1; returns 0 and leaves digestText untouched on any failure,
// including a cancelled token between blocks. progress may be null.
int fileMd5HexWith(DigestScratch* scratch, const wchar_t* path, char* digestText,
                   DigestProgress progress, void* context, const CancelToken* cancel);
// The same from an open file (a HANDLE), from where it stands to its end;
// the caller keeps and closes it, so what it learns of the file through the
// handle holds for the bytes hashed.
int handleMd5HexWith(DigestScratch* scratch, void* file, char* digestText,
                     DigestProgress progress, void* context, const CancelToken* cancel);
// The same, and in the same read the SHA-256 as 64 lower-case hex digits
// and a zero into shaText (65 bytes) when it is not null.
int handleDigestsHexWith(DigestScratch* scratch, void* file, char* digestText, char* shaText,
                         DigestProgress progress, void* context, const CancelToken* cancel);

// The MD5 of bytes as they pass by, with the thread's provider: a download
// hashes what it writes, so the file need not be read back. hash is 0
// before a begin and after an end.
bool streamDigestBegin(DigestScratch* scratch, uintptr_t* hash);
bool streamDigestAdd(uintptr_t hash, const void* bytes, uint32_t count);
// 32 lower-case hex digits and a zero (33 bytes); the hash is spent.
bool streamDigestHex(uintptr_t hash, char* digestText);
void streamDigestEnd(uintptr_t* hash);

// The 16 bytes of an MD5 as 32 lower-case hex digits and a zero, as the
// manifest writes it.
void md5Text(const unsigned char* md5, char* digestText);
// The 32 bytes of a SHA-256 as 64 lower-case hex digits and a zero.
void sha256Text(const unsigned char* sha256, char* digestText);

// The update worker's own digest: the process's static block and kept
// provider, each block told to progress (may be null). One call at a time.
int keptBlockMd5Hex(const wchar_t* path, char* digestText, DigestProgress progress,
                    void* context, const CancelToken* cancel);
