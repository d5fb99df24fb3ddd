// Fresh install figures, one measurement per run (bench/install.sh runs
// them against nginx with their baselines and prints the table):
//   bench_install pass BASE_URL GAME_DIR APPDATA_DIR [CONNECTIONS]
//       the launcher's own steps over BASE_URL's manifest into an empty
//       GAME_DIR: state cache load, check pass, download pass (partial file,
//       digest, move into place) with CONNECTIONS transfers at once (the
//       launcher's default without it), state cache write
//   bench_install bare BASE_URL GAME_DIR
//       the floor: per listed file, httpGet with fileSink into a partial
//       file and a move into place; no digest, no flush
//   bench_install bareflush BASE_URL GAME_DIR
//       the same with FlushFileBuffers before each move
//   bench_install run BASE_URL GAME_DIR APPDATA_DIR [MIRROR...]
//       a whole run of the engine as the front-end starts it (texts,
//       manifest, check, download, cache), with the mirrors listed after
//       BASE_URL as launcher.ini's Mirror1= to Mirror4= name them
//   bench_install bareshared BASE_URL GAME_DIR THREADS
//       the bare loop through one session on THREADS threads, each taking
//       the next file: what WinHTTP itself allows, the launcher's work aside
// Each prints key=value lines: seconds, files, bytes, MiB/s and files/s.
#include <windows.h>
#include <process.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "BenchClock.h"
#include "app/FailureText.h"
#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "update/CheckPass.h"
#include "update/DownloadPass.h"
#include "update/DownloadPath.h"
#include "update/Manifest.h"
#include "update/RunReports.h"
#include "update/RunText.h"
#include "update/StateCache.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"

namespace {

void printFigures(double seconds, size_t files, uint64_t bytes) {
    printf("seconds=%.3f\nfiles=%zu\nbytes=%llu\nmib_per_s=%.1f\nfiles_per_s=%.0f\n", seconds,
           files, (unsigned long long)bytes, bytes / 1048576.0 / seconds, files / seconds);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) {
        printf("peak_working_set_mib=%.1f\n", memory.PeakWorkingSetSize / 1048576.0);
    }
}

bool fetchManifest(std::vector<ManifestEntry>* entries, uint64_t* bytes) {
    RunContext run = launcherRun(nullptr, nullptr);
    char* text = fetchText(run, L"manifest.txt");
    if (!text) {
        fprintf(stderr, "no manifest at the base URL\n");
        return false;
    }
    *entries = parseManifest(text, {run.gameDir, run.baseUrl, run.launcherName});
    free(text);
    *bytes = 0;
    for (const ManifestEntry& entry : *entries) {
        *bytes += entry.size;
    }
    return true;
}

int benchPass() {
    std::vector<ManifestEntry> entries;
    uint64_t bytes;
    if (!fetchManifest(&entries, &bytes)) {
        return 1;
    }
    double start = now();
    loadStateCache(launcher.gameDir);
    RunContext run = launcherRun(nullptr, nullptr);
    CheckResult check = runCheckPass(run, entries);
    DownloadOutcome outcome = {};
    HttpSessionHold http;
    run.session = http.session;
    runDownloadPass(run, entries, check.needCount, check.needBytes, &outcome);
    saveStateCache(run.gameDir, entries);
    double seconds = now() - start;
    if (outcome.runFailed || check.needCount != (int)entries.size()) {
        wchar_t text[600];
        formatFailure(outcome.failure, text, 600);
        fprintf(stderr, "the install failed: %ls\n", text);
        return 1;
    }
    printFigures(seconds, entries.size(), bytes);
    return 0;
}

int benchRun(const std::vector<std::wstring>& mirrors) {
    HttpSessionHold http;
    RunContext run = launcherRun(http.session, nullptr);
    run.progress = nullptr;
    run.mirrors = mirrors;
    RunRequest request = {OrdinaryRun, nullptr};
    double start = now();
    RunOutcome outcome = runUpdate(run, request);
    double seconds = now() - start;
    if (outcome.result != RunUpdated) {
        wchar_t text[600];
        formatFailure(outcome, text, 600);
        fprintf(stderr, "the run failed: %ls\n", text);
        return 1;
    }
    TallyHold hold(run);
    printFigures(seconds, 0, hold.tally.totalBytesTotal);
    return 0;
}

void createFolders(const std::wstring& target) {
    for (size_t slash = target.find(L'\\', 3); slash != std::wstring::npos;
         slash = target.find(L'\\', slash + 1)) {
        CreateDirectoryW(target.substr(0, slash).c_str(), nullptr);
    }
}

// One file: httpGet into its partial file, a flush when asked, the move.
bool bareOne(HttpSession* session, const ManifestEntry& entry, bool flush) {
    std::wstring target = std::wstring(launcher.gameDir) + L"\\" + entry.path;
    std::wstring partial = target + L".tarndl";
    createFolders(target);
    char encoded[6000];
    encodeDownloadPath(entry.path, encoded, sizeof(encoded));
    wchar_t url[2400];
    formatWide(url, 2400, L"%lsclient/%hs", launcher.baseUrl, encoded);
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    int status = 0;
    bool ok = httpGet(session, nullptr, url, 0, &status, fileSink, &file) && status == 200;
    if (ok && flush) {
        ok = FlushFileBuffers(file) != 0;
    }
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fprintf(stderr, "failed on %ls\n", entry.path.c_str());
        return false;
    }
    return true;
}

int benchBare(bool flush) {
    std::vector<ManifestEntry> entries;
    uint64_t bytes;
    if (!fetchManifest(&entries, &bytes)) {
        return 1;
    }
    double start = now();
    for (const ManifestEntry& entry : entries) {
        if (!bareOne(nullptr, entry, flush)) {
            return 1;
        }
    }
    printFigures(now() - start, entries.size(), bytes);
    return 0;
}

struct SharedLoop {
    HttpSession* session;
    const std::vector<ManifestEntry>* entries;
    volatile LONG next;
    volatile LONG failed;
};

unsigned __stdcall sharedLoopThread(void* context) {
    SharedLoop* loop = (SharedLoop*)context;
    for (;;) {
        LONG i = InterlockedIncrement(&loop->next) - 1;
        if (i >= (LONG)loop->entries->size()) {
            return 0;
        }
        if (!bareOne(loop->session, (*loop->entries)[i], false)) {
            InterlockedExchange(&loop->failed, 1);
            return 0;
        }
    }
}

int benchBareShared(int threads) {
    std::vector<ManifestEntry> entries;
    uint64_t bytes;
    if (!fetchManifest(&entries, &bytes)) {
        return 1;
    }
    HttpSessionHold http;
    SharedLoop loop = {http.session, &entries, 0, 0};
    double start = now();
    std::vector<HANDLE> running;
    for (int k = 0; k < threads; k++) {
        uintptr_t thread = _beginthreadex(nullptr, 262144, sharedLoopThread, &loop, 0, nullptr);
        if (thread) {
            running.push_back((HANDLE)thread);
        }
    }
    for (HANDLE thread : running) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (running.empty() || loop.failed) {
        return 1;
    }
    printFigures(now() - start, entries.size(), bytes);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_install pass|run|bare|bareflush|bareshared BASE_URL "
                "GAME_DIR [APPDATA|THREADS] [MIRROR...]\n");
        return 2;
    }
    initStateLock();
    resetLauncherState();
    copyWide(launcher.baseUrl, 1024, argv[2]);
    copyWide(launcher.gameDir, 260, argv[3]);
    copyWide(launcher.selfName, 260, L"Velmora.exe");
    CreateDirectoryW(launcher.gameDir, nullptr);
    if (wcscmp(argv[1], L"pass") == 0 && argc >= 5) {
        SetEnvironmentVariableW(L"LOCALAPPDATA", argv[4]);
        if (argc >= 6) {
            int connections = _wtoi(argv[5]);
            launcher.connections = connections < 1               ? 1
                                   : connections > MaxConnections ? MaxConnections
                                                                  : connections;
        }
        return benchPass();
    }
    if (wcscmp(argv[1], L"run") == 0 && argc >= 5) {
        SetEnvironmentVariableW(L"LOCALAPPDATA", argv[4]);
        return benchRun(std::vector<std::wstring>(argv + 5, argv + argc));
    }
    if (wcscmp(argv[1], L"bare") == 0) {
        return benchBare(false);
    }
    if (wcscmp(argv[1], L"bareflush") == 0) {
        return benchBare(true);
    }
    if (wcscmp(argv[1], L"bareshared") == 0 && argc >= 5) {
        int threads = _wtoi(argv[4]);
        return benchBareShared(threads < 1 ? 1 : threads > 8 ? 8 : threads);
    }
    fprintf(stderr, "unknown mode\n");
    return 2;
}
