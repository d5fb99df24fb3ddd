// What a run tells its front-end while it goes: the files it starts, the
// progress figures, its status line and how it ended. The run calls these
// on its own threads; a front-end shows them as it likes (the window
// through its record, the console as lines).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "net/CancelToken.h"
#include "update/RunOutcome.h"

// The figures of a progress panel, as the run keeps them.
struct ProgressFigures {
    const wchar_t* file;  // the file of the file row; "" for none
    uint64_t fileBytesDone;
    uint64_t fileBytesTotal;
    uint64_t totalBytesDone;
    uint64_t totalBytesTotal;
    uint64_t downloadRate;  // bytes per second, 0 while unknown
    uint64_t downloadBytesLeft;
};

// How soon a change of the figures wants to be seen: with the next one,
// within a few dozen milliseconds, or at once.
enum ProgressWake { WakeLater, WakeSoon, WakeNow };

enum RunStatus {
    StatusConnecting,
    StatusChecking,       // number of count entries checked
    StatusCheckingAll,    // the same for a repair
    StatusDownloading,    // file number of count, text its path
    StatusVerifying,      // text the file's path
    StatusFinishedNamed,  // text the version's name
    StatusCurrentNamed,
    StatusFinishedVersion,  // number the version
    StatusCurrentVersion,
    StatusServerUnreachable,
    StatusUpdateUnverified,
    StatusOlderUpdate,  // number the manifest's version, count the floor
    StatusSelfUpdateFailed,
    StatusRestarting,
    StatusProxySignIn,
    StatusReleaseExpired,
    // The download pass failed: failure says why.
    StatusFailure,
};

struct StatusLine {
    RunStatus status;
    int number;
    int count;
    const wchar_t* text;
    const RunOutcome* failure;  // StatusFailure's; null otherwise
    // The figures that changed with the line, or null.
    const ProgressFigures* figures;
};

// The texts of the server's launcher folder, verified where keys are built
// in: what they change (the window's title, links, news, words) is the
// front-end's.
enum ServerText { ServerConfig, ServerNews, ServerStrings };

// Launcher pictures, bg.jpg first and then banner1.jpg to banner5.jpg.
const int launcherPictureCount = 6;

// With keys, the SHA-256 (lower-case hex) each picture must have to be
// shown, as the verified manifest binds it; "" where it binds none.
struct PictureDigests {
    std::string sha256[launcherPictureCount];
};

// Each call may come from any of the run's threads. figures and status
// come in the order the run made the changes; a status line that comes
// with figures (a file's start) is to be shown together with them.
struct RunProgress {
    // A file of the download pass starts: its number among count.
    void (*fileStarted)(void* context, int number, int count, const wchar_t* path);
    void (*figures)(void* context, const ProgressFigures& figures, ProgressWake wake);
    void (*status)(void* context, const StatusLine& line);
    void (*finished)(void* context, const RunOutcome& outcome);
    void* context;
    // The version line of the manifest the run took (null: not wanted).
    void (*manifestVersion)(void* context, long version);

    // The front-end's share of the run; each may be null.
    // The run begins, before its first request.
    void (*started)(void* context);
    // A server text arrived; the run itself reads only config.txt's
    // connections.
    void (*serverText)(void* context, ServerText which, const char* text);
    // Every server text has been taken in (or was missing): what depends
    // on them, such as pictures, may start. cancel ends the run; whatever
    // starts here may outlive the run and holds it.
    void (*serverTextsDone)(void* context, const std::shared_ptr<CancelToken>& cancel);
    // With keys only, just before serverTextsDone: the pictures that may be
    // shown. Without keys every picture may.
    void (*pictureDigests)(void* context, const PictureDigests& digests);
};
