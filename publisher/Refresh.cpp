/*
 * Gives an already published manifest a new expiry without touching the game files.
 * refreshManifest does everything that can be refused early first: key, old text, number of days
 * and new size. Only then does it make the staging folder, write and sign the new text there, and
 * move in the signature followed by the manifest. The staging folder is the same one a publish
 * uses, so its presence stops either from starting.
 */
#include "Refresh.h"

#include <chrono>
#include <fstream>
#include <system_error>

#include "ManifestText.h"
#include "PublishSignatures.h"
#include "PublishPlan.h"
#include "ReleaseLines.h"
#include "Utf8.h"
#include "protocol/ServerLayout.h"
#include "protocol/UtcTime.h"
#include "protocol/WireLimits.h"

static const int64_t secondsPerDay = 86400;

// When the file was last written, in seconds since 1970 (C++17 has no
// clock_cast: both clocks are read now and the difference carried over).
static bool writtenAt(const fs::path& path, int64_t* seconds) {
    std::error_code code;
    fs::file_time_type written = fs::last_write_time(path, code);
    if (code) {
        return false;
    }
    // Example: a file written 3600 seconds ago by its own clock, with the system clock at 1000000,
    // gives 996400.
    auto age = std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                                written);
    *seconds = nowSeconds() - (int64_t)age.count();
    return true;
}

// The days the new expiry lies ahead; 0 when there is nothing to go by.
static int64_t refreshDays(const PublishOptions& options, const ParsedManifest& manifest,
                           const fs::path& manifestPath) {
    if (options.hasExpires) {
        return options.expiresDays;
    }
    int64_t written = 0;
    if (!manifest.hasExpires || !writtenAt(manifestPath, &written)) {
        return 0;
    }
    // Rounds to the nearest day, as the manifest is written a little after its expiry was
    // computed. An expiry 2591995 seconds after writing, five short of 30 days, gives 30; plain
    // division would give 29.
    int64_t days = (manifest.expires - written + secondsPerDay / 2) / secondsPerDay;
    // At least one day, because 0 tells the caller that there was nothing to go by.
    return days < 1 ? 1 : days;
}

// An ordinary file, readable as the published one is.
static bool writeText(const fs::path& path, const std::string& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    // Closed before the test so that an error while flushing is noticed too.
    file.close();
    if (!file) {
        error = "cannot write the new manifest";
        return false;
    }
    return true;
}

// Only for failures before the staging folder exists, as its message says that nothing was
// changed.
static int fail(std::ostream& err, const std::string& message) {
    err << "velmora-publish: " << message << "; nothing was changed\n";
    return 1;
}

int refreshManifest(const PublishOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<std::string> problems;
    PublishSigning signing;
    loadPublishKey(options, signing, problems);
    if (!problems.empty()) {
        // loadPublishKey adds at most one problem, so the first is the whole story.
        return fail(err, problems[0]);
    }
    fs::path root = toPath(options.outDir);
    fs::path manifestPath = root / manifestName;
    std::string text;
    if (!readWholeFile(manifestPath, maxFetchedBytes, text)) {
        return fail(err, printable(shownPath(manifestPath)) + ": cannot be read");
    }
    ParsedManifest manifest = parseManifestText(text);
    int64_t days = refreshDays(options, manifest, manifestPath);
    if (days == 0) {
        return fail(err, "manifest.txt has no expires line; give --expires DAYS");
    }
    int64_t expires = nowSeconds() + days * secondsPerDay;
    std::string refreshed = replaceExpiry(text, expires);
    // The new text can be longer than the one read, so the limit is checked again.
    if (refreshed.size() > maxFetchedBytes) {
        return fail(err, "manifest.txt would grow beyond what the launcher fetches");
    }

    // Made exclusively, as a publish makes it: the two never run at once.
    fs::path staging = root / stagingFolderName;
    std::error_code code;
    // For a folder that already exists this returns false without an error code, hence the
    // separate wording.
    if (!fs::create_directory(staging, code)) {
        return fail(err, printable(shownPath(staging)) + ": cannot make the folder" +
                             (code ? ": " + code.message() : std::string(" (it exists)")));
    }
    std::vector<std::string> errors;
    std::string error;
    fs::path staged = staging / manifestName;
    // Each step runs only if the one before succeeded, so the published manifest is replaced last.
    // If that final move fails, the new signature may already be in place, which is why the
    // message below asks for another run.
    bool done = writeText(staged, refreshed, error) &&
                stageSignatures(signing, staging, {{manifestName, staged}}, errors) &&
                placeSignature(signing, root, staging, manifestName, true, error) &&
                moveReplacing(staged, manifestPath, error);
    // Runs after success and failure alike; a folder left behind would block the next publish or
    // refresh.
    fs::remove_all(staging, code);
    if (!done) {
        // stageSignatures reports into `errors` itself and leaves `error` empty; the other steps
        // use `error`.
        if (!error.empty()) {
            errors.push_back(printable(shownPath(manifestPath)) + ": " + error);
        }
        for (const std::string& line : errors) {
            err << "velmora-publish: " << line << "\n";
        }
        err << "velmora-publish: the refresh failed; publish or refresh again\n";
        return 1;
    }
    out << "velmora-publish: manifest.txt";
    if (manifest.hasVersion) {
        out << " (version " << manifest.version << ")";
    }
    out << " expires " << formatUtcTime(expires) << ", signed with " << signing.keyShown << "\n";
    return 0;
}
