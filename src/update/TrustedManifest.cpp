#include "update/TrustedManifest.h"

#include <stdlib.h>
#include <string.h>

#include "net/Http.h"
#include "protocol/ManifestLine.h"
#include "protocol/ServerLayout.h"
#include "update/Manifest.h"
#include "update/RunReports.h"
#include "update/SignedText.h"
#include "update/BuiltInProduct.h"
#include "update/KeptFloor.h"
#include "update/ReleaseCheck.h"

char* fetchTrustedManifest(const RunContext& run, long* version, RunResult* failure) {
    RunResult ignored;
    if (!failure) {
        failure = &ignored;
    }
    TextOutcome outcome;
    char* text = fetchSignedText(run, manifestNameW, &outcome);
    if (!text) {
        if (outcome == TextUnverified) {
            *failure = RunUnverified;
            reportStatus(run, StatusUpdateUnverified);
        } else if (httpProxyAskedSignIn(run.session)) {
            *failure = RunProxySignIn;
            reportStatus(run, StatusProxySignIn);
        } else {
            *failure = RunUnreachable;
            reportStatus(run, StatusServerUnreachable);
        }
        return nullptr;
    }
    // Without a version line the manifest counts as version 0, so it cannot
    // slip under a floor either.
    *version = 0;
    manifestTextVersion(text, version);
    if (!updatesAreSigned()) {
        return text;
    }
    size_t size = strlen(text);
    ReleaseVerdict verdict =
        judgeRelease(readManifestRelease(text, size), builtInProduct(), utcNowSeconds());
    long floor = 0;
    if (verdict == ReleaseOtherProduct || !everyFileLineHasSha256(text, size)) {
        *failure = RunUnverified;
        reportStatus(run, StatusUpdateUnverified);
    } else if (verdict == ReleaseExpired) {
        *failure = RunExpired;
        reportStatus(run, StatusReleaseExpired);
    } else if (loadKeptFloor(run.gameDir, &floor) && *version < floor) {
        *failure = RunOlderUpdate;
        reportStatus(run, StatusOlderUpdate, (int)*version, (int)floor);
    } else {
        // Kept before any file is written: a run that stops halfway, or one
        // that updates the launcher and restarts, has already moved the
        // floor past every older release.
        keepVersion(run.gameDir, *version);
        return text;
    }
    free(text);
    return nullptr;
}
