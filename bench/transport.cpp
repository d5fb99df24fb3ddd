// Transport figures, one measurement per run (bench/transport.sh runs them
// all with their baselines and prints the table):
//   bench_transport md5 PATH            fileMd5Hex over a file
//   bench_transport readfile PATH       the same reads without hashing
//   bench_transport crypthash MIB       CryptHashData alone over memory
//   bench_transport download URL PATH   httpGet with fileSink into a file
//   bench_transport winhttp URL PATH    a bare WinHTTP read loop into a file
//   bench_transport window URL PATH BYTES
//                                       the download on a worker thread while
//                                       the launcher's window shows it; the
//                                       CPU time of both threads
// Each prints key=value lines: seconds, bytes, MiB/s and the working set.
#include <windows.h>
#include <process.h>
#include <psapi.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "BenchClock.h"
#include "BenchWindow.h"
#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "app/Startup.h"
#include "net/FileDigest.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "ui/Window.h"

namespace {

// The peak is the process's high-water mark since it started, so the peak printed with "after"
// also covers what came before the transfer. The prefix keeps the two pairs of lines apart. When
// the query fails, nothing is printed.
void printWorkingSet(const char* prefix) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        printf("%s_working_set_mib=%.1f\n", prefix, counters.WorkingSetSize / 1048576.0);
        printf("%s_peak_working_set_mib=%.1f\n", prefix, counters.PeakWorkingSetSize / 1048576.0);
    }
}

// Dividing by 1048576.0 first keeps the sum in floating point: 52428800 bytes in 0.5 seconds are
// 50 MiB, printed as 100.0 MiB/s.
void printRate(double seconds, uint64_t bytes) {
    printf("seconds=%.3f\nbytes=%llu\nmib_per_s=%.1f\n", seconds, (unsigned long long)bytes,
           bytes / 1048576.0 / seconds);
}

// Returns 0 when the attributes cannot be read, so a missing file looks the same as an empty one
// to the callers that compare sizes.
uint64_t fileSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return 0;
    }
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. A high
    // part of 1 and a low part of 5 give 4294967301.
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

int benchMd5(const wchar_t* path) {
    // Room for 32 hex digits and the terminator. Zeroing it keeps the printf below valid even if
    // no digest is written.
    char digest[33] = {};
    double start = now();
    int ok = fileMd5Hex(path, digest, nullptr);
    double seconds = now() - start;
    printf("digest=%s\n", digest);
    // The byte count is the launcher's own progress counter, reset by wmain at the start, and not
    // the size on disk.
    printRate(seconds, launcher.fileBytesDone);
    return ok ? 0 : 1;
}

int benchReadFile(const wchar_t* path) {
    // Static because 1 MiB is the whole default stack of a Windows thread.
    static unsigned char block[1048576];
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    uint64_t total = 0;
    DWORD read = 0;
    // The clock starts once the file is open, so only the reads are timed.
    double start = now();
    // At the end of the file ReadFile succeeds with 0 bytes, which is what stops the loop.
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
    // Filling the block before the clock starts also touches its pages, so their first use is not
    // timed. The bytes run 7, 138, 13 and so on, each taken modulo 256.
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
    // Reading the value finishes the hash, so it belongs inside the timing. The hash object takes
    // no more data after this.
    CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0);
    double seconds = now() - start;
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    // Widened before multiplying: 2048 MiB is already 2^31 bytes, one more than an int holds.
    printRate(seconds, (uint64_t)mib * 1048576);
    return 0;
}

// CREATE_ALWAYS empties an existing file, so a size read afterwards counts this run's bytes only.
// The caller owns the handle and closes it.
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
    // The sink gets the address of the handle as its context, so the variable must stay alive and
    // the file open until httpGet returns.
    int ok = httpGet(url, 0, &status, fileSink, &file);
    double seconds = now() - start;
    CloseHandle(file);
    printf("status=%d\n", status);
    printRate(seconds, launcher.fileBytesDone);
    printWorkingSet("after");
    // Passes only when the transfer succeeded and the closed file is as long as the counter says.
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
    // Giving buffers and lengths makes WinHttpCrackUrl copy the parts out with terminators, which
    // the connect and request calls below need. A host or path that does not fit fails the call.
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
    // Each handle is opened only if the one before it was, so a failure leaves the rest null and
    // the clean-up below tests each.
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
    // A successful read of 0 bytes is the end of the body and leaves ok true. A failed read or a
    // short write makes ok false and ends the loop.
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

// Kernel and user time together. FILETIME counts 100 ns units, so 15000000 units are 1.5 seconds.
// Returns -1 when the times cannot be read.
double threadCpuSeconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return -1;
    }
    ULARGE_INTEGER k = {{kernel.dwLowDateTime, kernel.dwHighDateTime}};
    ULARGE_INTEGER u = {{user.dwLowDateTime, user.dwHighDateTime}};
    return (double)(k.QuadPart + u.QuadPart) / 1e7;
}

// Lives on the window thread's stack and is lent to the worker, which fills in the results. They
// are read only after the worker has ended, so they need no lock.
struct WindowedDownload {
    const wchar_t* url;
    HANDLE file;
    int ok;
    int status;
    double cpuSeconds;  // the worker's own, read before it ends
};

// The download pass's part of a file: the counters and status it shows, then
// httpGet into fileSink, which posts to the window as data arrives.
unsigned __stdcall downloadWorker(void* argument) {
    WindowedDownload* download = (WindowedDownload*)argument;
    {
        // The braces end the hold before the status is set and the download runs, so the window
        // thread is not kept waiting for the whole transfer.
        StateLockHold hold;
        copyWide(launcher.currentFile, 400, L"big.bin");
        launcher.fileBytesDone = 0;
        launcher.totalBytesDone = 0;
    }
    setStatus(0, L"Downloading %d / %d: %ls", 1, 1, L"big.bin");
    download->ok = httpGet(download->url, 0, &download->status, fileSink, &download->file);
    setStatus(0, L"Update finished");
    // Wine forgets an ended thread's times, so the worker reads its own.
    download->cpuSeconds = threadCpuSeconds(GetCurrentThread());
    return 0;
}

// The launcher's window on this thread, painting while a worker downloads.
int benchWindowedDownload(const wchar_t* url, const wchar_t* path, uint64_t size) {
    createFonts();
    HWND window = openBenchWindow(L"VelmoraBenchWindow", launcherWindowProc, 1000, 620);
    // Set before the worker starts, since the download posts to this window.
    launcher.mainWindow = window;
    {
        StateLockHold hold;
        // The totals come from the command line, so the window has them before the first byte
        // arrives.
        launcher.fileBytesTotal = size;
        launcher.totalBytesTotal = size;
    }

    WindowedDownload download = {url, createOutput(path), 0, 0, 0};
    if (download.file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    HANDLE ui = GetCurrentThread();
    // This thread has already spent CPU time on the fonts and the window, so that is subtracted
    // later. The worker is a new thread and needs no such baseline.
    double uiBefore = threadCpuSeconds(ui);
    double start = now();
    HANDLE worker = (HANDLE)_beginthreadex(nullptr, 0, downloadWorker, &download, 0, nullptr);
    if (!worker) {
        CloseHandle(download.file);
        return 1;
    }
    // The message loop of the launcher, until the worker ends.
    for (;;) {
        // Returns WAIT_OBJECT_0 when the worker has ended and WAIT_OBJECT_0 + 1 when messages are
        // waiting.
        DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied on every wake, because the wait does not report again messages that
        // were already there. Testing for the worker's end after this lets the messages it posted
        // last be dispatched and counted.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        if (woke == WAIT_OBJECT_0) {
            break;
        }
    }
    double seconds = now() - start;
    double uiSeconds = threadCpuSeconds(ui) - uiBefore;
    double workerSeconds = download.cpuSeconds;
    CloseHandle(worker);
    CloseHandle(download.file);
    // Cleared before the window is destroyed, so the shared state does not keep a dead handle.
    launcher.mainWindow = nullptr;
    DestroyWindow(window);
    printf("status=%d\n", download.status);
    printRate(seconds, launcher.fileBytesDone);
    printf("ui_cpu_seconds=%.3f\nworker_cpu_seconds=%.3f\n", uiSeconds, workerSeconds);
    return download.ok && fileSize(path) == size ? 0 : 1;
}

}  // namespace

// The lock and the state must be ready before any mode runs, as several read or write the
// launcher's counters. A mode needs its exact argument count, otherwise the usage text is printed.
// The exit code is 0 for a good run, 1 for a failed measurement and 2 for wrong usage.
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
    if (argc == 5 && wcscmp(argv[1], L"window") == 0) {
        // Parsed as 64 bits so that files of 2 GiB and more keep their size. The same number is
        // the window's total and the length the finished file must have.
        return benchWindowedDownload(argv[2], argv[3], _wcstoui64(argv[4], nullptr, 10));
    }
    fprintf(stderr, "usage: bench_transport md5|readfile PATH | crypthash MIB | "
                    "download|winhttp URL PATH | window URL PATH BYTES\n");
    return 2;
}
