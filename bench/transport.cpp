// Transport figures, one measurement per run (bench/transport.sh runs them
// all with their baselines and prints the table):
//   bench_transport md5 PATH            fileMd5Hex over a file
//   bench_transport readfile PATH       the same reads without hashing
//   bench_transport crypthash MIB       CryptHashData alone over memory
//   bench_transport download URL PATH   httpGet with fileSink into a file
//   bench_transport winhttp URL PATH    a bare WinHTTP read loop into a file
// Each prints key=value lines: seconds, bytes, MiB/s and the working set.
#include <windows.h>
#include <psapi.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "BenchClock.h"
#include "app/LauncherState.h"
#include "net/FileDigest.h"
#include "net/Http.h"
#include "net/Sinks.h"

namespace {

void printWorkingSet(const char* prefix) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        printf("%s_working_set_mib=%.1f\n", prefix, counters.WorkingSetSize / 1048576.0);
        printf("%s_peak_working_set_mib=%.1f\n", prefix, counters.PeakWorkingSetSize / 1048576.0);
    }
}

void printRate(double seconds, uint64_t bytes) {
    printf("seconds=%.3f\nbytes=%llu\nmib_per_s=%.1f\n", seconds, (unsigned long long)bytes,
           bytes / 1048576.0 / seconds);
}

uint64_t fileSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return 0;
    }
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

int benchMd5(const wchar_t* path) {
    char digest[33] = {};
    double start = now();
    int ok = fileMd5Hex(path, digest);
    double seconds = now() - start;
    printf("digest=%s\n", digest);
    printRate(seconds, launcher.fileBytesDone);
    return ok ? 0 : 1;
}

int benchReadFile(const wchar_t* path) {
    static unsigned char block[1048576];
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    uint64_t total = 0;
    DWORD read = 0;
    double start = now();
    while (ReadFile(file, block, sizeof(block), &read, nullptr) && read > 0) {
        total += read;
    }
    double seconds = now() - start;
    CloseHandle(file);
    printRate(seconds, total);
    return 0;
}

int benchCryptHash(int mib) {
    static unsigned char block[1048576];
    for (size_t i = 0; i < sizeof(block); i++) {
        block[i] = (unsigned char)(i * 131 + 7);
    }
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        return 1;
    }
    if (!CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        CryptReleaseContext(provider, 0);
        return 1;
    }
    double start = now();
    for (int i = 0; i < mib; i++) {
        CryptHashData(hash, block, sizeof(block), 0);
    }
    BYTE value[16];
    DWORD size = sizeof(value);
    CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0);
    double seconds = now() - start;
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    printRate(seconds, (uint64_t)mib * 1048576);
    return 0;
}

HANDLE createOutput(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

int benchDownload(const wchar_t* url, const wchar_t* path) {
    HANDLE file = createOutput(path);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    printWorkingSet("before");
    int status = 0;
    double start = now();
    int ok = httpGet(url, 0, &status, fileSink, &file);
    double seconds = now() - start;
    CloseHandle(file);
    printf("status=%d\n", status);
    printRate(seconds, launcher.fileBytesDone);
    printWorkingSet("after");
    return ok && fileSize(path) == launcher.fileBytesDone ? 0 : 1;
}

// The least a WinHTTP client can do: the same session, request and 64 KiB
// reads, each written straight to the file.
int benchBareWinHttp(const wchar_t* url, const wchar_t* path) {
    static unsigned char buffer[65536];
    wchar_t host[256];
    wchar_t urlPath[2048];
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = urlPath;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(url, 0, 0, &parts)) {
        return 1;
    }
    HANDLE file = createOutput(path);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    printWorkingSet("before");
    double start = now();
    HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = session ? WinHttpConnect(session, host, parts.nPort, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", urlPath, nullptr,
                                                        WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    uint64_t total = 0;
    bool ok = request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
              WinHttpReceiveResponse(request, nullptr);
    DWORD read = 0;
    while (ok && (ok = WinHttpReadData(request, buffer, sizeof(buffer), &read) != 0) && read) {
        DWORD written = 0;
        ok = WriteFile(file, buffer, read, &written, nullptr) && written == read;
        total += read;
    }
    double seconds = now() - start;
    if (request) {
        WinHttpCloseHandle(request);
    }
    if (connection) {
        WinHttpCloseHandle(connection);
    }
    if (session) {
        WinHttpCloseHandle(session);
    }
    CloseHandle(file);
    printRate(seconds, total);
    printWorkingSet("after");
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    initStateLock();
    resetLauncherState();
    if (argc == 3 && wcscmp(argv[1], L"md5") == 0) {
        return benchMd5(argv[2]);
    }
    if (argc == 3 && wcscmp(argv[1], L"readfile") == 0) {
        return benchReadFile(argv[2]);
    }
    if (argc == 3 && wcscmp(argv[1], L"crypthash") == 0) {
        return benchCryptHash(_wtoi(argv[2]));
    }
    if (argc == 4 && wcscmp(argv[1], L"download") == 0) {
        return benchDownload(argv[2], argv[3]);
    }
    if (argc == 4 && wcscmp(argv[1], L"winhttp") == 0) {
        return benchBareWinHttp(argv[2], argv[3]);
    }
    fprintf(stderr, "usage: bench_transport md5|readfile PATH | crypthash MIB | "
                    "download|winhttp URL PATH\n");
    return 2;
}
