#include "net/FileDigest.h"

#include <windows.h>
#include <wincrypt.h>

#include "app/LauncherState.h"
#include "net/TextHelpers.h"

// Every read lands here: one digest at a time, and no megabyte allocation
// per file. Only the update worker hashes.
static unsigned char hashReadBuffer[1048576];

// Acquiring a provider costs far more than hashing a small file (about
// 15 ms under Wine against microseconds), which made a check pass without
// a cache crawl over a game of many small files; the process keeps the
// first provider it gets. One digest runs at a time (hashReadBuffer), so
// nothing races for it.
static HCRYPTPROV keptProvider = 0;

static HCRYPTPROV digestProvider() {
    if (!keptProvider &&
        !CryptAcquireContextW(&keptProvider, nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        keptProvider = 0;
    }
    return keptProvider;
}

namespace {

struct DigestHandles {
    HANDLE file = INVALID_HANDLE_VALUE;
    HCRYPTHASH hash = 0;
    ~DigestHandles() {
        if (hash) {
            CryptDestroyHash(hash);
        }
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
};

}  // namespace

int fileMd5Hex(const wchar_t* path, char* digestText) {
    DigestHandles h;
    h.file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h.file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    HCRYPTPROV provider = digestProvider();
    if (!provider) {
        return 0;
    }
    if (!CryptCreateHash(provider, CALG_MD5, 0, 0, &h.hash)) {
        h.hash = 0;
        return 0;
    }
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(h.file, hashReadBuffer, sizeof(hashReadBuffer), &read, nullptr)) {
            return 0;
        }
        if (read == 0) {
            break;
        }
        if (isStopRequested()) {
            return 0;
        }
        if (!CryptHashData(h.hash, hashReadBuffer, read, 0)) {
            return 0;
        }
        EnterCriticalSection(&stateLock);
        launcher.fileBytesDone += read;
        LeaveCriticalSection(&stateLock);
    }
    BYTE value[16];
    DWORD valueSize = sizeof(value);
    if (!CryptGetHashParam(h.hash, HP_HASHVAL, value, &valueSize, 0) || valueSize != 16) {
        return 0;
    }
    for (int i = 0; i < 16; i++) {
        formatNarrow(digestText + 2 * i, "%02x", value[i]);
    }
    return 1;
}
