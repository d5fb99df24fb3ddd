#include "update/UpdateWorker.h"

#include <stdlib.h>

#include "net/Http.h"
#include "protocol/ServerLayout.h"
#include "update/BoundTexts.h"
#include "update/CheckPass.h"
#include "update/ConfigConnections.h"
#include "update/RateCap.h"
#include "update/DownloadPass.h"
#include "update/Manifest.h"
#include "update/Mirrors.h"
#include "update/OrphanPartials.h"
#include "update/RunKeys.h"
#include "update/RunReports.h"
#include "update/SignedText.h"
#include "update/StateCache.h"
#include "update/TrustedManifest.h"

// version: the manifest's version line, 0 without one. A front-end that
// knows the release by a name says that instead (namedVersionStatus).
static void showSuccess(const RunContext& run, long version, int needCount, uint64_t needBytes) {
    reportStatus(run, needCount > 0 ? StatusFinishedVersion : StatusCurrentVersion, (int)version);
    TallyHold hold(run);
    hold.tally.fileBytesDone = 0;
    hold.tally.fileBytesTotal = 0;
    hold.tally.file[0] = 0;
    hold.tally.totalBytesDone = needBytes;
    hold.tally.totalBytesTotal = needBytes;
    reportFigures(run, WakeLater);
}

static void setTotals(const RunContext& run, uint64_t done, uint64_t total) {
    TallyHold hold(run);
    hold.tally.totalBytesDone = done;
    hold.tally.totalBytesTotal = total;
    reportFigures(run, WakeLater);
}

static RunOutcome failUnreachable(const RunContext& run) {
    reportStatus(run, StatusServerUnreachable);
    return {RunUnreachable, {}, 0};
}

static RunOutcome stoppedRun() {
    return {RunStopped, {}, 0};
}

// A check-only run ends here: it downloads nothing and writes no cache.
static RunOutcome finishCheckOnly(const RunRequest& request,
                                  const std::vector<ManifestEntry>& entries,
                                  const CheckResult& check) {
    if (request.checked) {
        *request.checked = entries;
    }
    return {check.needCount > 0 ? RunDiffers : RunUpToDate, {}, 0};
}

// Unsigned texts, with keys built in, count as missing: defaults stay. With
// keys the others wait in held for the manifest (handOnBoundTexts).
static void takeServerTexts(RunContext& run, HeldTexts& held) {
    static const struct {
        ServerText which;
        const wchar_t* name;
    } texts[] = {{ServerConfig, configTextNameW},
                 {ServerNews, newsTextNameW},
                 {ServerStrings, stringsTextNameW}};
    RunProgress* progress = run.progress;
    TextOutcome fetched;
    for (const auto& text : texts) {
        char* body = fetchSignedText(run, text.name, &fetched);
        if (!body) {
            continue;
        }
        if (text.which == ServerConfig) {
            // A mirror serves only signed bytes: it may help find the
            // manifest before that binds the config.
            for (const std::wstring& mirror : configMirrors(body)) {
                addMirror(*run.bases, mirror);
            }
        }
        if (holdServerText(held, text.which, text.name, body)) {
            continue;
        }
        applyServerText(run, text.which, body);
        free(body);
    }
    if (!updatesAreSigned() && progress && progress->serverTextsDone) {
        progress->serverTextsDone(progress->context, run.cancel);
    }
}

// With more than one base, every wait of the run is bounded, so that a
// mirror that hangs costs transferPace.mirrorWaitMs; a run without a
// session gets one of its own for that.
static void boundWaitsForMirrors(RunContext& run, HttpSessionHold& own) {
    if (baseCount(run) < 2) {
        return;
    }
    if (!run.session) {
        own.session = openHttpSession();
        run.session = own.session;
    }
    boundHttpWaits(run.session, transferPace.mirrorWaitMs);
}

static RunOutcome runToTheEnd(RunContext& run, const RunRequest& request,
                              HttpSessionHold& ownSession) {
    RunKind kind = request.kind;
    RunProgress* progress = run.progress;
    if (progress && progress->started) {
        progress->started(progress->context);
    }
    reportStatus(run, StatusConnecting);
    // The player's cap from the first request; config.txt may set the
    // publisher's where the player set none.
    applyRunRateCap(run, 0);
    takeReleaseKeys(run);
    HeldTexts heldTexts;
    takeServerTexts(run, heldTexts);
    // config.txt may have named mirrors.
    boundWaitsForMirrors(run, ownSession);

    long version = 0;
    RunResult manifestFailure = RunUnreachable;
    char* manifestText = fetchTrustedManifest(run, &version, &manifestFailure);
    handOnBoundTexts(run, heldTexts, manifestText);
    if (!manifestText) {
        // fetchTrustedManifest has said why.
        return {manifestFailure, {}, 0};
    }
    bool hasVersionLine = false;
    long manifestVersion = 0;
    std::vector<ManifestEntry> entries =
        parseManifest(manifestText, {run.gameDir, run.baseUrl, run.launcherName}, &hasVersionLine,
                      &manifestVersion);
    free(manifestText);
    if (hasVersionLine) {
        reportManifestVersion(run, manifestVersion);
    }
    if (entries.empty() && !hasVersionLine) {
        // A captive portal or a proxy's error page, answered with 200: the
        // server was not reached, and the cache must not be emptied.
        return failUnreachable(run);
    }
    if (kind != OrdinaryRun) {
        // Nothing the cache vouches for is taken: neither a file's content
        // nor the old copy a chunked patch would build from.
        forgetStateCache();
    } else {
        loadStateCache(run.gameDir);
    }

    if (kind != CheckOnlyRun) {
        removeOrphanPartials(run, entries);
    }
    CheckResult check = {0, 0};
    DownloadOutcome outcome = {};
    if (entries.empty()) {
        setTotals(run, 0, 0);
        if (runCancelled(run)) {
            return stoppedRun();
        }
        setTotals(run, 0, 0);
        if (kind == CheckOnlyRun) {
            return finishCheckOnly(request, entries, check);
        }
        saveStateCache(run.gameDir, entries);
    } else {
        check = runCheckPass(run, entries,
                             kind == OrdinaryRun ? CheckTrustingCache : CheckEveryFile);
        if (runCancelled(run)) {
            return stoppedRun();
        }
        if (kind == CheckOnlyRun) {
            return finishCheckOnly(request, entries, check);
        }
        runDownloadPass(run, entries, check.needCount, check.needBytes, &outcome);
        saveStateCache(run.gameDir, entries);
    }
    if (runCancelled(run)) {
        return stoppedRun();
    }

    if (outcome.runFailed) {
        reportFailure(run, outcome.failure);
        return outcome.failure;
    }
    if (outcome.selfUpdated) {
        // The new launcher waits beside the old one; the front-end swaps it
        // in and restarts.
        return {RunRestarting, {}, 0};
    }
    showSuccess(run, manifestVersion, check.needCount, check.needBytes);
    return {check.needCount > 0 ? RunUpdated : RunUpToDate, {}, 0};
}

RunOutcome runUpdate(RunContext& run, const RunRequest& request) {
    MirrorSet bases;
    addMirror(bases, run.baseUrl);
    for (const std::wstring& mirror : run.mirrors) {
        addMirror(bases, mirror);
    }
    MirrorSet* before = run.bases;
    HttpSession* session = run.session;
    HttpSessionHold own(nullptr);
    run.bases = &bases;
    boundWaitsForMirrors(run, own);
    RunOutcome outcome = runToTheEnd(run, request, own);
    run.bases = before;
    run.session = session;
    if (run.progress && run.progress->finished) {
        run.progress->finished(run.progress->context, outcome);
    }
    return outcome;
}
