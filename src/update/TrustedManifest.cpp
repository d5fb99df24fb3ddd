#include "update/TrustedManifest.h"

#include <stdlib.h>

#include "net/Http.h"
#include "protocol/ServerLayout.h"
#include "update/Manifest.h"
#include "update/RunReports.h"
#include "update/SignedText.h"
#include "update/VersionFloor.h"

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
    long floor = 0;
    if (updatesAreSigned() && loadVersionFloor(run.gameDir, &floor) && *version < floor) {
        *failure = RunOlderUpdate;
        reportStatus(run, StatusOlderUpdate, (int)*version, (int)floor);
        free(text);
        return nullptr;
    }
    return text;
}

bool manifestBindsEveryFile(const RunContext& run, const std::vector<ManifestEntry>& entries) {
    if (!updatesAreSigned() || everyEntryHasSha256(entries)) {
        return true;
    }
    reportStatus(run, StatusUpdateUnverified);
    return false;
}

void rememberCompletedVersion(const RunContext& run, long version) {
    if (updatesAreSigned()) {
        raiseVersionFloor(run.gameDir, version);
    }
}
