/*
 * Hashes files and passing bytes with CryptoAPI's MD5, and on request takes a SHA-256 in the same
 * read. The file functions all end in handleDigestsHexWith, which reads block by block into the
 * caller's DigestScratch and reports progress after each one. The streamDigest functions use only
 * the scratch's provider and leave the hash handle with the caller, from begin to end.
 * keptBlockMd5Hex supplies a static block and a provider kept for the process instead of an opened
 * scratch.
 */
#include "net/FileDigest.h"

#include <windows.h>
#include <wincrypt.h>
#include <stdlib.h>

#include "net/Sha256Stream.h"
#include "net/TextHelpers.h"

static const DWORD blockSize = 1048576;

namespace {

// Destroys the hash on every return path of handleDigestsHexWith.
struct DigestHandles {
    HCRYPTHASH hash = 0;
    ~DigestHandles() {
        if (hash) {
            CryptDestroyHash(hash);
        }
    }
};

}  // namespace

static bool acquireProvider(uintptr_t* provider) {
    HCRYPTPROV handle = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need.
    if (!CryptAcquireContextW(&handle, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        return false;
    }
    *provider = (uintptr_t)handle;
    return true;
}

bool openDigestScratch(DigestScratch* scratch, uint32_t blockBytes) {
    // Cleared before anything can fail: if malloc returns null, the provider is not acquired, and
    // closeDigestScratch must find 0 rather than a stray value.
    scratch->provider = 0;
    scratch->blockBytes = blockBytes;
    scratch->block = (unsigned char*)malloc(blockBytes);
    return scratch->block && acquireProvider(&scratch->provider);
}

void closeDigestScratch(DigestScratch* scratch) {
    if (scratch->provider) {
        CryptReleaseContext((HCRYPTPROV)scratch->provider, 0);
    }
    free(scratch->block);
    // With both fields cleared, a second close does nothing.
    scratch->provider = 0;
    scratch->block = nullptr;
}

// 32 lower-case hex digits and a zero.
static bool hashHex(HCRYPTHASH hash, char* text) {
    BYTE value[16];
    DWORD valueSize = sizeof(value);
    // Reading the value finishes the hash, and CryptoAPI takes no more data for it afterwards. The
    // size check refuses a hash that is not 16 bytes long.
    if (!CryptGetHashParam(hash, HP_HASHVAL, value, &valueSize, 0) || valueSize != 16) {
        return false;
    }
    md5Text(value, text);
    return true;
}

static void hexText(const unsigned char* bytes, int count, char* text) {
    for (int i = 0; i < count; i++) {
        // Byte i fills characters 2i and 2i+1: the byte 0x0a at index 1 puts "0a" at offset 2. The
        // text therefore needs room for 2 * count characters and the zero.
        formatNarrow(text + 2 * i, "%02x", bytes[i]);
    }
}

void md5Text(const unsigned char* md5, char* digestText) {
    hexText(md5, 16, digestText);
}

void sha256Text(const unsigned char* sha256, char* digestText) {
    hexText(sha256, 32, digestText);
}

int fileMd5HexWith(DigestScratch* scratch, const wchar_t* path, char* digestText,
                   DigestProgress progress, void* context, const CancelToken* cancel) {
    // Write sharing admits a file that another handle has open for writing. Delete sharing is left
    // out, so the file cannot be deleted or renamed while it is hashed.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int hashed = handleMd5HexWith(scratch, file, digestText, progress, context, cancel);
    CloseHandle(file);
    return hashed;
}

int handleMd5HexWith(DigestScratch* scratch, void* file, char* digestText,
                     DigestProgress progress, void* context, const CancelToken* cancel) {
    return handleDigestsHexWith(scratch, file, digestText, nullptr, progress, context, cancel);
}

int handleDigestsHexWith(DigestScratch* scratch, void* file, char* digestText, char* shaText,
                         DigestProgress progress, void* context, const CancelToken* cancel) {
    DigestHandles h;
    Sha256Stream sha;
    // A scratch whose opening failed is refused here, so callers get 0 instead of a read into a
    // null block.
    if (!scratch->block || !scratch->provider) {
        return 0;
    }
    if (shaText && !sha256Begin(sha)) {
        return 0;
    }
    if (!CryptCreateHash((HCRYPTPROV)scratch->provider, CALG_MD5, 0, 0, &h.hash)) {
        h.hash = 0;
        return 0;
    }
    for (;;) {
        DWORD read = 0;
        if (!ReadFile((HANDLE)file, scratch->block, scratch->blockBytes, &read, nullptr)) {
            return 0;
        }
        // A successful read of 0 bytes is the end of the file. It is tested before the token, so a
        // cancel that arrives after the last block does not discard a finished digest. An empty
        // file ends here at once and gets the digest of no bytes.
        if (read == 0) {
            break;
        }
        if (runCancelled(cancel)) {
            return 0;
        }
        if (!CryptHashData(h.hash, scratch->block, read, 0) ||
            (shaText && !sha256Add(sha, scratch->block, read))) {
            return 0;
        }
        if (progress) {
            progress(read, context);
        }
    }
    unsigned char shaValue[32];
    // The SHA-256 is finished into local bytes before either text is written. Only the MD5 can
    // still fail after that, and hashHex writes nothing when it does, so both output buffers stay
    // untouched on failure.
    if (shaText && !sha256Finish(sha, shaValue)) {
        return 0;
    }
    if (!hashHex(h.hash, digestText)) {
        return 0;
    }
    if (shaText) {
        sha256Text(shaValue, shaText);
    }
    return 1;
}

bool streamDigestBegin(DigestScratch* scratch, uintptr_t* hash) {
    HCRYPTHASH handle = 0;
    *hash = 0;
    // The caller's handle is already 0 at this point, so streamDigestEnd may follow a failed
    // begin.
    if (!scratch->provider ||
        !CryptCreateHash((HCRYPTPROV)scratch->provider, CALG_MD5, 0, 0, &handle)) {
        return false;
    }
    *hash = (uintptr_t)handle;
    return true;
}

bool streamDigestAdd(uintptr_t hash, const void* bytes, uint32_t count) {
    return CryptHashData((HCRYPTHASH)hash, (const BYTE*)bytes, count, 0) != 0;
}

// Finishes the hash but does not free it; streamDigestEnd is still due.
bool streamDigestHex(uintptr_t hash, char* text) {
    return hashHex((HCRYPTHASH)hash, text);
}

void streamDigestEnd(uintptr_t* hash) {
    if (*hash) {
        CryptDestroyHash((HCRYPTHASH)*hash);
    }
    *hash = 0;
}

// The update worker's block: no megabyte allocation per file, outside the
// thread's stack.
static unsigned char hashReadBuffer[blockSize];

// Acquiring a provider costs far more than hashing a small file (about
// 15 ms under Wine against microseconds), which made a check pass without
// a cache crawl over a game of many small files; the process keeps the
// first provider it gets.
static uintptr_t keptProvider = 0;

int keptBlockMd5Hex(const wchar_t* path, char* digestText, DigestProgress progress,
                    void* context, const CancelToken* cancel) {
    // A failed attempt leaves 0, so this call returns 0 through the check in handleDigestsHexWith
    // and the next call tries again.
    if (!keptProvider && !acquireProvider(&keptProvider)) {
        keptProvider = 0;
    }
    // This scratch only borrows its block and provider. It must not go to closeDigestScratch,
    // which would free the static buffer and release the kept provider.
    DigestScratch scratch = {hashReadBuffer, keptProvider, blockSize};
    return fileMd5HexWith(&scratch, path, digestText, progress, context, cancel);
}

