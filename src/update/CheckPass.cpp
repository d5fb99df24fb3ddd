#include "update/CheckPass.h"

#include <windows.h>

#include "net/FileDigest.h"
#include "net/TextHelpers.h"
#include "update/FilePaths.h"
#include "update/FileRow.h"
#include "update/FileStamp.h"
#include "update/RunReports.h"
#include "update/StateCache.h"
#include "update/WorkerGroup.h"

namespace {

enum Decision { Current, Changed, NeedsDigest };

// The entries that only their content can decide, in manifest order, and
// the count of entries finished, which the status line shows.
struct HashJobs {
    const RunContext* run;
    std::vector<ManifestEntry>* entries;
    std::vector<size_t> indices;
    volatile LONG next;
    int finished;  // under the run's tally
    int count;
    RunStatus status;  // "Checking game files" or, for a repair, "every game file"
};

}  // namespace

// Size first, then the state cache unless the mode says otherwise; the
// file is not read.
static Decision decideWithoutReading(ManifestEntry& entry, const wchar_t* localPath,
                                     CheckMode mode) {
    FileStamp stamp;
    if (!readFileStamp(localPath, &stamp) || stamp.size != entry.size) {
        return Changed;
    }
    if (mode == CheckTrustingCache && !stateCacheIsEmpty()) {
        if (const char* cached =
                lookupStateCache(stamp.size, stamp.lastWriteTime, entry.path.c_str())) {
            stampEntry(&entry, stamp);
            return equalsIgnoreCaseAscii(cached, entry.md5) ? Current : Changed;
        }
    }
    return NeedsDigest;
}

// The entry counts as checked; the status counts the entries finished, set
// inside the same hold so that the count never goes back on the screen.
static void finishEntry(HashJobs* jobs, const ManifestEntry& entry) {
    TallyHold hold(*jobs->run);
    hold.tally.totalBytesDone += entry.size;
    jobs->finished++;
    reportStatusWithFigures(*jobs->run, jobs->status, jobs->finished, jobs->count, nullptr);
}

static void hashEntries(HashJobs* jobs, DigestScratch* scratch) {
    for (;;) {
        if (runCancelled(*jobs->run)) {
            return;
        }
        LONG i = InterlockedIncrement(&jobs->next) - 1;
        if (i >= (LONG)jobs->indices.size()) {
            return;
        }
        ManifestEntry& entry = (*jobs->entries)[jobs->indices[(size_t)i]];
        std::wstring localPath = runFilePath(*jobs->run, entry.path);
        FileRowHold row = {jobs->run, takeFileRow(*jobs->run, entry.path.c_str(), entry.size, 0)};
        // Taken before the file is read: a change while or after it is
        // hashed then shows as another time on the next run.
        FileStamp stamp;
        if (readFileStamp(localPath.c_str(), &stamp)) {
            stampEntry(&entry, stamp);
        }
        char digest[33];
        if (!fileMd5HexWith(scratch, localPath.c_str(), digest, fileRowProgress, &row,
                            runToken(*jobs->run))) {
            if (runCancelled(*jobs->run)) {
                // Cut short, not finished: the count stays where it was.
                return;
            }
            digest[0] = 0;
        }
        entry.needsUpdate = equalsIgnoreCaseAscii(digest, entry.md5) ? 0 : 1;
        finishEntry(jobs, entry);
    }
}

static unsigned __stdcall hashThread(void* context) {
    DigestScratchHold scratch(checkDigestBlock);
    if (scratch.ready) {
        hashEntries((HashJobs*)context, &scratch.scratch);
    }
    return 0;
}

// Every thread with its own block and provider; this thread takes jobs too.
static void hashOnEveryThread(HashJobs* jobs, int hashThreads) {
    int threads = hashThreads < (int)jobs->indices.size() ? hashThreads
                                                          : (int)jobs->indices.size();
    WorkerGroup group;
    startWorkers(&group, threads - 1, hashThread, jobs);
    hashThread(jobs);
    waitForWorkers(&group, INFINITE);
    // Jobs that no thread could take (no provider anywhere) stay marked, as
    // a failed digest does.
    for (size_t i = (size_t)jobs->next; i < jobs->indices.size() && !runCancelled(*jobs->run);
         i++) {
        finishEntry(jobs, (*jobs->entries)[jobs->indices[i]]);
    }
}

CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries,
                         CheckMode mode, int hashThreads) {
    uint64_t total = 0;
    for (const ManifestEntry& entry : entries) {
        total += entry.size;
    }
    {
        TallyHold hold(run);
        hold.tally.totalBytesTotal = total;
        hold.tally.totalBytesDone = 0;
        reportFigures(run, WakeLater);
    }
    HashJobs jobs = {&run, &entries, {}, 0, 0, (int)entries.size(),
                     mode == CheckEveryFile ? StatusCheckingAll : StatusChecking};
    for (size_t i = 0; i < entries.size() && !runCancelled(run); i++) {
        ManifestEntry& entry = entries[i];
        std::wstring localPath = runFilePath(run, entry.path);
        FileRowHold row = {&run, takeFileRow(run, entry.path.c_str(), entry.size, 0)};
        char digest[33];
        if (equalsIgnoreCase(entry.path.c_str(), run.launcherName)) {
            // The running executable: neither size nor cache is trusted for it.
            std::wstring self = systemPath(run.launcherPath);
            entry.needsUpdate = keptBlockMd5Hex(self.c_str(), digest, fileRowProgress, &row,
                                                runToken(run)) &&
                                        equalsIgnoreCaseAscii(digest, entry.md5)
                                    ? 0
                                    : 1;
        } else {
            Decision decision = decideWithoutReading(entry, localPath.c_str(), mode);
            // Marked until its digest says otherwise.
            entry.needsUpdate = decision == Current ? 0 : 1;
            if (decision == NeedsDigest) {
                jobs.indices.push_back(i);
                continue;
            }
        }
        finishEntry(&jobs, entry);
    }
    if (!jobs.indices.empty() && !runCancelled(run)) {
        if (jobs.finished == 0) {
            reportStatus(run, jobs.status, 0, jobs.count);
        }
        hashOnEveryThread(&jobs, hashThreads < 1 ? 1 : hashThreads);
    }

    CheckResult result = {0, 0};
    for (const ManifestEntry& entry : entries) {
        if (entry.needsUpdate) {
            result.needCount++;
            result.needBytes += entry.size;
        }
    }
    return result;
}

CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries,
                         CheckMode mode) {
    return runCheckPass(run, entries, mode, threadsPerCore());
}

CheckResult runCheckPass(const RunContext& run, std::vector<ManifestEntry>& entries) {
    return runCheckPass(run, entries, CheckTrustingCache);
}
