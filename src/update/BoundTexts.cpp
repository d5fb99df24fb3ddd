/*
 * Holds the server's texts until the manifest is there, then applies those whose SHA-256 it lists.
 * holdServerText takes the bodies over, handOnBoundTexts checks them and passes them through
 * applyServerText, and HeldTexts frees what was never used. The digests of the pictures and the
 * closing call follow once all texts have been dealt with.
 */
#include "update/BoundTexts.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "protocol/ServerLayout.h"
#include "update/ConfigConnections.h"
#include "update/RateCap.h"
#include "update/ReleaseCheck.h"
#include "update/RunContext.h"
#include "update/SignedText.h"

HeldTexts::~HeldTexts() {
    for (const HeldText& text : texts) {
        free(text.body);
    }
}

void applyServerText(RunContext& run, ServerText which, const char* body) {
    // The run's own settings are updated before the front-end hears of the text.
    if (which == ServerConfig) {
        run.connections = configConnections(body, run.connections);
        applyRunRateCap(run, configMaxRate(body));
    }
    RunProgress* progress = run.progress;
    if (progress && progress->serverText) {
        progress->serverText(progress->context, which, body);
    }
}

// On true held owns body and frees it; on false it still belongs to the caller.
bool holdServerText(HeldTexts& held, ServerText which, const wchar_t* name, char* body) {
    if (!updatesAreSigned()) {
        return false;
    }
    held.texts.push_back({which, name, body});
    return true;
}

// The server names are ASCII.
static std::string narrowName(const wchar_t* name) {
    std::string narrow;
    for (const wchar_t* c = name; *c; c++) {
        narrow += (char)*c;
    }
    return narrow;
}

static bool isBound(const ManifestRelease& release, const std::string& name, const char* body) {
    // The hash ends at the first zero byte, so body must be zero-terminated text.
    return resourceMatches(release, name.c_str(), sha256Hex(body, strlen(body)));
}

// The held text, or the server's current one when a cache held another
// release's; null when neither is bound.
static char* boundText(const RunContext& run, const ManifestRelease& release, HeldText& text) {
    std::string name = narrowName(text.name);
    if (isBound(release, name, text.body)) {
        char* body = text.body;
        // Ownership passes to the caller; without the null the destructor would free the body a
        // second time.
        text.body = nullptr;
        return body;
    }
    // With no digest listed a fresh copy could not match either, so the fetch is spared.
    if (resourceSha256(release, name.c_str()).empty()) {
        return nullptr;
    }
    TextOutcome outcome;
    char* again = fetchSignedTextPastCaches(run, text.name, &outcome);
    // The fresh copy must pass the same test as the held one.
    if (again && !isBound(release, name, again)) {
        free(again);
        again = nullptr;
    }
    return again;
}

static PictureDigests pictureDigests(const ManifestRelease& release) {
    PictureDigests digests;
    for (int i = 0; i < launcherPictureCount; i++) {
        // Slot 0 is the background, slot 2 is banner2.jpg: the banners count from 1.
        std::string name = i == 0 ? std::string(launcherFolder) + "bg.jpg"
                                  : std::string(launcherFolder) + "banner" +
                                        std::to_string(i) + ".jpg";
        digests.sha256[i] = resourceSha256(release, name.c_str());
    }
    return digests;
}

void handOnBoundTexts(RunContext& run, HeldTexts& held, const char* manifestText) {
    if (!updatesAreSigned()) {
        return;
    }
    // Stays empty without a manifest. No text is applied then, but the two callbacks below still
    // run, so a front-end waiting for them is not left hanging.
    ManifestRelease release;
    if (manifestText) {
        release = readManifestRelease(manifestText);
    }
    for (HeldText& text : held.texts) {
        char* body = manifestText ? boundText(run, release, text) : nullptr;
        if (body) {
            applyServerText(run, text.which, body);
            free(body);
        }
    }
    RunProgress* progress = run.progress;
    if (progress && progress->pictureDigests) {
        progress->pictureDigests(progress->context, pictureDigests(release));
    }
    if (progress && progress->serverTextsDone) {
        progress->serverTextsDone(progress->context, run.cancel);
    }
}
