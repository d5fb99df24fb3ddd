#include "update/DownloadPass.h"

#include <windows.h>
#include <string.h>

#include <unordered_map>

#include "net/TextHelpers.h"
#include "update/DiskSpace.h"
#include "update/FileRow.h"
#include "update/FileTransfer.h"
#include "net/HttpSession.h"
#include "update/RateMeter.h"
#include "update/RunReports.h"
#include "update/WorkerGroup.h"

// The first failure ends the pass for every transfer and gives the run its
// outcome; later ones only end their own file.
static void failPass(TransferPass* pass, const Transfer& t) {
    TallyHold hold(*pass->run);
    if (InterlockedExchange(&pass->ended, 1) == 0) {
        pass->outcome->failure = t.failure;
        pass->outcome->runFailed = 1;
    }
}

// The next queued entry, once an earlier line of the same file is done; it
// takes the file row and the status line. Null when the queue is used up or
// the pass has ended.
static ManifestEntry* startNext(TransferPass* pass, Transfer* t, long* position) {
    *position = InterlockedIncrement(&pass->next) - 1;
    if (*position >= (long)pass->queue.size() || transfersEnded(pass)) {
        return nullptr;
    }
    long before = pass->sameFileBefore[(size_t)*position];
    while (before >= 0 &&
           InterlockedCompareExchange(&pass->positionDone[(size_t)before], 0, 0) == 0) {
        if (transfersEnded(pass)) {
            return nullptr;
        }
        Sleep(5);
    }
    size_t index = pass->queue[(size_t)*position];
    ManifestEntry& entry = (*pass->entries)[index];
    const RunContext& run = *pass->run;
    int number;
    {
        // The row, its file's number and the status line change together.
        TallyHold hold(run);
        uint64_t lacking = pass->toCome[index];
        pass->laterBytes = pass->laterBytes >= lacking ? pass->laterBytes - lacking : 0;
        number = ++pass->started;
        t->holder = giveFileRow(run, entry.path.c_str(), entry.size, 0);
        reportStatusWithFigures(run, StatusDownloading, number, pass->needCount,
                                entry.path.c_str());
    }
    reportFileStarted(run, number, pass->needCount, entry.path.c_str());
    return &entry;
}

static unsigned __stdcall transferThread(void* context) {
    TransferPass* pass = (TransferPass*)context;
    DigestScratchHold digest(transferDigestBlock);
    Transfer t = {};
    t.pass = pass;
    t.digest = &digest.scratch;
    t.file = INVALID_HANDLE_VALUE;
    long position;
    while (ManifestEntry* entry = startNext(pass, &t, &position)) {
        FileOutcome outcome = transferFile(&t, *entry);
        InterlockedExchange(&pass->positionDone[(size_t)position], 1);
        if (outcome == FileFailed) {
            failPass(pass, t);
        }
        if (outcome != FileDone) {
            break;
        }
    }
    return 0;
}

// Sets the rate and the bytes left that the panel shows.
static void storeRate(const RunContext& run, uint64_t rate, uint64_t bytesLeft,
                      ProgressWake wake) {
    TallyHold hold(run);
    hold.tally.downloadRate = rate;
    hold.tally.downloadBytesLeft = bytesLeft;
    reportFigures(run, wake);
}

// What the speed figure counts: the bytes on the wire, which a cap
// limits, rather than the bytes the files grew by; the files' bytes when
// the run has no session of its own.
static uint64_t meteredBytes(const RunContext& run, uint64_t fileBytes) {
    return run.session ? httpWireBytes(run.session) : fileBytes;
}

// Waits for the transfers, measuring the download rate for the panel
// meanwhile.
static void superviseTransfers(const RunContext& run, WorkerGroup* group, RateMeter* meter) {
    while (!waitForWorkers(group, 250)) {
        uint64_t done, total;
        {
            TallyHold hold(run);
            done = hold.tally.totalBytesDone;
            total = hold.tally.totalBytesTotal;
        }
        uint64_t rate = addRateSample(meter, GetTickCount(), meteredBytes(run, done));
        storeRate(run, rate, total > done ? total - done : 0, WakeNow);
    }
}

// Runs the queue on up to `threads` transfers and waits for them.
static void runQueue(TransferPass* pass, const std::vector<size_t>& queue, int threads,
                     RateMeter* meter) {
    pass->queue = queue;
    pass->next = 0;
    pass->positionDone.assign(queue.size(), 0);
    pass->sameFileBefore.assign(queue.size(), -1);
    std::unordered_map<std::wstring, long> lastPosition;
    for (size_t p = 0; p < queue.size(); p++) {
        std::wstring folded = foldCase((*pass->entries)[queue[p]].path.c_str());
        auto seen = lastPosition.find(folded);
        if (seen != lastPosition.end()) {
            pass->sameFileBefore[p] = seen->second;
        }
        lastPosition[folded] = (long)p;
    }
    if (threads > (int)queue.size()) {
        threads = (int)queue.size();
    }
    WorkerGroup group;
    if (startWorkers(&group, threads, transferThread, pass) == 0 && !queue.empty()) {
        // No thread to be had: this one does the work.
        transferThread(pass);
    }
    superviseTransfers(*pass->run, &group, meter);
}

void runDownloadPass(const RunContext& run, std::vector<ManifestEntry>& entries, int needCount,
                     uint64_t needBytes, DownloadOutcome* outcome) {
    {
        TallyHold hold(run);
        hold.tally.totalBytesDone = 0;
        hold.tally.totalBytesTotal = needBytes;
        hold.tally.downloadRate = 0;
        reportFigures(run, WakeLater);
    }
    outcome->runFailed = 0;
    outcome->selfUpdated = 0;
    setRunOutcome(&outcome->failure, RunUpdated);

    TransferPass pass;
    pass.run = &run;
    pass.entries = &entries;
    pass.ended = 0;
    pass.needCount = needCount;
    pass.outcome = outcome;
    pass.started = 0;
    pass.inFlightBytes = 0;
    // What each marked file still has to receive, and all of it together:
    // an update that cannot fit fails before its first request.
    pass.toCome.assign(entries.size(), 0);
    pass.laterBytes = 0;
    // Game files first, in manifest order; the launcher's own file last and
    // alone, once every other file is in place.
    std::vector<size_t> gameFiles, launcherFiles;
    for (size_t i = 0; i < entries.size(); i++) {
        if (!entries[i].needsUpdate) {
            continue;
        }
        std::wstring target;
        std::wstring partial;
        entryPaths(run, entries[i], &target, &partial);
        pass.toCome[i] = bytesStillToCome(entries[i].size, partialFileSize(partial.c_str()));
        pass.laterBytes = addBytes(pass.laterBytes, pass.toCome[i]);
        bool own = equalsIgnoreCase(entries[i].path.c_str(), run.launcherName);
        (own ? launcherFiles : gameFiles).push_back(i);
    }
    uint64_t shortfall = 0;
    if (!driveHasRoom(run.gameDir, pass.laterBytes, 0, &shortfall)) {
        setRunOutcome(&outcome->failure, RunDiskSpace, {}, 0, shortfall);
        outcome->runFailed = 1;
        return;
    }
    RateMeter meter;
    startRateMeter(&meter, GetTickCount(), meteredBytes(run, 0));
    runQueue(&pass, gameFiles, run.connections < 1 ? 1 : run.connections, &meter);
    if (!transfersEnded(&pass)) {
        runQueue(&pass, launcherFiles, 1, &meter);
    }
    storeRate(run, 0, 0, WakeLater);
}
