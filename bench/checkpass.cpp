// Check pass figures over a folder and its manifest (bench/checkpass.sh
// makes the folders, runs this and prints the table):
//   bench_checkpass GAME_DIR MANIFEST CACHE_DIR ROUNDS
//   bench_checkpass big GAME_DIR MANIFEST CACHE_DIR ROUNDS
// The second form times only the pass without a cache, on one thread and on
// one per core (no state cache is written, so every file is hashed).
// Measures, in this order and in one process:
//   cold      runCheckPass with no state cache: every file hashed
//   digest    fileMd5Hex alone over every file
//   read      open, read and close every file without hashing (the cold floor)
//   save      saveStateCache of the whole manifest
//   warm      loadStateCache + runCheckPass with the complete cache (best of ROUNDS)
//   bare      a loop that only reads each file's attributes (best of ROUNDS)
//   windowed  warm again with the launcher's window on another thread, painting
// Prints key=value lines.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "BenchWindow.h"
#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "app/Startup.h"
#include "net/FileDigest.h"
#include "update/CheckPass.h"
#include "update/Manifest.h"
#include "update/StateCache.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"
#include "ui/Window.h"

namespace {

bool readWhole(const wchar_t* path, std::string* text) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text->append(buffer, read);
    }
    CloseHandle(file);
    return true;
}

double timedCheck(std::vector<ManifestEntry>& entries, CheckResult* result) {
    double start = now();
    *result = runCheckPass(launcherRun(nullptr, nullptr), entries);
    return now() - start;
}

// Only what the check pass cannot avoid for a current file: its attributes.
double bareAttributeLoop(const std::vector<ManifestEntry>& entries) {
    double start = now();
    uint64_t sizes = 0;
    for (const ManifestEntry& entry : entries) {
        std::wstring path = std::wstring(launcher.gameDir) + L"\\" + entry.path;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            sizes += data.nFileSizeLow;
        }
    }
    double seconds = now() - start;
    if (sizes == 0 && !entries.empty()) {
        printf("bare_loop_found_nothing=1\n");
    }
    return seconds;
}

// The floor of the cold case in this Wine: open, read whole and close each
// file, without hashing.
double bareReadLoop(const std::vector<ManifestEntry>& entries) {
    static unsigned char block[1048576];
    double start = now();
    for (const ManifestEntry& entry : entries) {
        std::wstring path = std::wstring(launcher.gameDir) + L"\\" + entry.path;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        DWORD read = 0;
        while (ReadFile(file, block, sizeof(block), &read, nullptr) && read > 0) {
        }
        CloseHandle(file);
    }
    return now() - start;
}

// fileMd5Hex alone over every file, to part the digest from the pass.
double digestLoop(const std::vector<ManifestEntry>& entries) {
    double start = now();
    for (const ManifestEntry& entry : entries) {
        std::wstring path = std::wstring(launcher.gameDir) + L"\\" + entry.path;
        char digest[33];
        fileMd5Hex(path.c_str(), digest, nullptr);
    }
    return now() - start;
}

// The launcher's own window on a thread of its own, painting what the posts
// bring as during a real run, with a count of the WM_STATE_CHANGED it took.
struct LauncherWindowThread {
    LauncherWindowThread() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = std::thread([this, ready] {
            window = openBenchWindow(L"VelmoraBenchWindow", procedure, 1000, 620);
            SetEvent(ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                DispatchMessageW(&msg);
            }
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~LauncherWindowThread() {
        PostMessageW(window, WM_CLOSE, 0, 0);
        thread.join();
    }
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_STATE_CHANGED) {
            received++;
        }
        // Closed without asking the (absent) worker to stop.
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            return 0;
        }
        return launcherWindowProc(hwnd, message, wParam, lParam);
    }
    static volatile LONG received;
    HWND window = nullptr;
    std::thread thread;
};

volatile LONG LauncherWindowThread::received = 0;

// Big files without a cache: the one-thread pass against the pool of one
// thread per core, alternating, best of rounds each.
int bigFilesMain(std::vector<ManifestEntry>& entries, int rounds) {
    double bestOne = 1e30, bestPool = 1e30;
    CheckResult result;
    for (int round = 0; round < rounds; round++) {
        for (int threads : {1, 0}) {
            RunContext run = launcherRun(nullptr, nullptr);
            double start = now();
            result = threads ? runCheckPass(run, entries, CheckTrustingCache, 1)
                             : runCheckPass(run, entries);
            double seconds = now() - start;
            if (result.needCount != 0) {
                printf("big_need=%d\n", result.needCount);
                return 1;
            }
            double& best = threads ? bestOne : bestPool;
            best = seconds < best ? seconds : best;
        }
    }
    printf("one_thread_seconds=%.3f\npool_seconds=%.3f\n", bestOne, bestPool);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool bigFiles = argc > 1 && wcscmp(argv[1], L"big") == 0;
    if (bigFiles) {
        argv++;
        argc--;
    }
    if (argc < 5) {
        fprintf(stderr, "usage: bench_checkpass GAME_DIR MANIFEST CACHE_DIR ROUNDS\n");
        return 2;
    }
    initStateLock();
    resetLauncherState();
    wcscpy(launcher.gameDir, argv[1]);
    wcscpy(launcher.selfName, L"Velmora.exe");
    SetEnvironmentVariableW(L"LOCALAPPDATA", argv[3]);
    int rounds = _wtoi(argv[4]);
    createFonts();

    std::string text;
    if (!readWhole(argv[2], &text)) {
        fprintf(stderr, "cannot read the manifest\n");
        return 1;
    }
    std::vector<ManifestEntry> entries = parseManifest(
        &text[0], {launcher.gameDir, launcher.baseUrl, launcher.selfName});
    uint64_t bytes = 0;
    for (const ManifestEntry& entry : entries) {
        bytes += entry.size;
    }
    printf("files=%zu\nbytes=%llu\n", entries.size(), (unsigned long long)bytes);
    if (bigFiles) {
        return bigFilesMain(entries, rounds);
    }

    wchar_t cachePath[260];
    stateCachePath(launcher.gameDir, cachePath);
    DeleteFileW(cachePath);
    loadStateCache(launcher.gameDir);
    CheckResult result;
    double cold = timedCheck(entries, &result);
    printf("cold_seconds=%.3f\ncold_mib_per_s=%.1f\ncold_need=%d\n", cold,
           bytes / 1048576.0 / cold, result.needCount);

    double digests = digestLoop(entries);
    printf("digest_seconds=%.3f\n", digests);
    double read = bareReadLoop(entries);
    printf("read_seconds=%.3f\nread_mib_per_s=%.1f\n", read, bytes / 1048576.0 / read);

    double start = now();
    saveStateCache(launcher.gameDir, entries);
    printf("save_seconds=%.3f\n", now() - start);

    double bestWarm = 1e30, bestLoad = 1e30, bestBare = 1e30;
    for (int round = 0; round < rounds; round++) {
        start = now();
        loadStateCache(launcher.gameDir);
        double load = now() - start;
        double warm = timedCheck(entries, &result);
        if (result.needCount != 0) {
            printf("warm_need=%d\n", result.needCount);
        }
        if (load + warm < bestLoad + bestWarm) {
            bestLoad = load;
            bestWarm = warm;
        }
        double bare = bareAttributeLoop(entries);
        bestBare = bare < bestBare ? bare : bestBare;
    }
    printf("load_seconds=%.3f\nwarm_seconds=%.3f\nbare_seconds=%.3f\n", bestLoad, bestWarm,
           bestBare);

    {
        LauncherWindowThread ui;
        launcher.mainWindow = ui.window;
        double bestWindowed = 1e30;
        for (int round = 0; round < rounds; round++) {
            start = now();
            loadStateCache(launcher.gameDir);
            timedCheck(entries, &result);
            double windowed = now() - start;
            bestWindowed = windowed < bestWindowed ? windowed : bestWindowed;
        }
        launcher.mainWindow = nullptr;
        printf("windowed_seconds=%.3f\n", bestWindowed);
    }
    printf("posts_received=%ld\n", (long)LauncherWindowThread::received);
    // The whole process, manifest and cache tables included.
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    printf("peak_mib=%.1f\n", memory.PeakWorkingSetSize / 1048576.0);
    return 0;
}
