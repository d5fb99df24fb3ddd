// What one update run works with, built by the front-end that starts it
// and handed down to the check pass, the download pass, every transfer,
// chunked build and request: the run reads no paths, server or session of
// its own.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "net/CancelToken.h"
#include "update/RunProgress.h"
#include "update/RunTally.h"

struct HttpSession;
struct MirrorSet;

struct RunContext {
    const wchar_t* gameDir;       // the game folder, without a "\" at its end
    const wchar_t* launcherName;  // the launcher's file name, as the manifest lists it
    const wchar_t* launcherPath;  // the launcher's executable
    const wchar_t* baseUrl;       // the server, with its "/" at the end
    // Every request of the run goes through it, so that connections and
    // TLS sessions carry over from one file to the next (null: each request
    // opens its own).
    HttpSession* session;
    int connections;  // files downloaded at once, 1 to 8
    // Cancelled to end the run (the window's close); the artwork loader the
    // run starts holds it too. Null: nothing ends the run.
    std::shared_ptr<CancelToken> cancel;
    RunProgress* progress;  // null: nobody follows the run
    // The run has administrator rights: a refused write is then no
    // reason to ask for them.
    bool elevated;
    // Only administrators may write the game folder and the launcher: only
    // there does updating as administrator help without harm.
    bool folderForAdministrators;
    // The run's figures; the passes count into it through a const run.
    mutable RunTally tally;
    // Base URLs that serve the same release as baseUrl (launcher.ini's
    // Mirror1= to Mirror4=), tried after it in this order.
    std::vector<std::wstring> mirrors;
    // Every base URL of the run and how each has fared, set up by the run
    // (null: baseUrl alone).
    MirrorSet* bases = nullptr;
    // The release keys that the run's launcher/keys.txt certified, trusted
    // beside the built-in keys for every signed text of the run (set at its
    // start).
    std::vector<std::string> releaseKeys;
    // launcher.ini's MaxDownloadRate= in KB/s (0: no cap), -1 when the
    // player set none: config.txt's maxrate= then caps the run.
    long playerMaxRate = -1;
};

inline const CancelToken* runToken(const RunContext& run) {
    return run.cancel.get();
}

inline bool runCancelled(const RunContext& run) {
    return runCancelled(run.cancel.get());
}

// "<gameDir>\<relative>" as the file system takes it (see gameFilePath).
std::wstring runFilePath(const RunContext& run, const std::wstring& relative);
