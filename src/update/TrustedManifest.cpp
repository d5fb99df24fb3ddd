#include "update/TrustedManifest.h"

#include <stdlib.h>

#include "app/LauncherState.h"
#include "update/Manifest.h"
#include "update/SignedText.h"
#include "update/VersionFloor.h"

char* fetchTrustedManifest(HttpSession* session, long* version) {
    TextOutcome outcome;
    char* text = fetchSignedText(session, L"manifest.txt", &outcome);
    if (!text) {
        if (outcome == TextUnverified) {
            setStatus(1, L"The update could not be verified. You can still start the game, or "
                         L"press Retry.");
        } else {
            setStatus(1, L"Cannot reach the update server. You can still start the game, or "
                         L"press Retry.");
        }
        return nullptr;
    }
    // Without a version line the manifest counts as version 0, so it cannot
    // slip under a floor either.
    *version = 0;
    manifestTextVersion(text, version);
    long floor = 0;
    if (updatesAreSigned() && loadVersionFloor(&floor) && *version < floor) {
        setStatus(1, L"This update is older than the game you have (version %d, you have %d). "
                     L"You can still start the game, or press Retry.",
                  (int)*version, (int)floor);
        free(text);
        return nullptr;
    }
    return text;
}

void rememberCompletedVersion(long version) {
    if (updatesAreSigned()) {
        raiseVersionFloor(version);
    }
}
