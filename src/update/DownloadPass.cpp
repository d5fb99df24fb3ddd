#include "update/DownloadPass.h"

#include <windows.h>
#include <string.h>

#include "app/LauncherState.h"
#include "app/Texts.h"
#include "net/FileDigest.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "update/ChunkedUpdate.h"
#include "update/DiskSpace.h"

bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity) {
    char utf8[2000];
    if (WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr) ==
        0) {
        return false;
    }
    size_t length = 0;
    for (const unsigned char* p = (const unsigned char*)utf8; *p; p++) {
        // A byte is taken only while the text is at most capacity - 5 long,
        // so that an escape and the terminator always fit.
        if (length + 5 > capacity) {
            return false;
        }
        unsigned char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (c == '\\') {
            encoded[length++] = '/';
        } else if (plain) {
            encoded[length++] = (char)c;
        } else {
            length += formatNarrow(encoded + length, "%%%02X", c);
        }
    }
    encoded[length] = 0;
    return true;
}

static uint64_t fileSizeOrZero(const wchar_t* path, bool* exists) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    *exists = GetFileAttributesExW(path, GetFileExInfoStandard, &data) != 0;
    if (!*exists) {
        return 0;
    }
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// The entry's target in gameDir and its partial file beside it (520
// characters each).
static void entryPaths(const ManifestEntry& entry, wchar_t* target, wchar_t* partial) {
    formatWide(target, 520, L"%ls\\%ls", launcher.gameDir, entry.path.c_str());
    formatWide(partial, 520, L"%ls.tarndl", target);
}

static void createParentFolders(const wchar_t* target) {
    wchar_t folder[520];
    copyWide(folder, 520, target);
    size_t length = wcslen(folder);
    // From the fourth character on, so a drive root such as C:\ is skipped.
    for (size_t i = 3; i < length; i++) {
        if (folder[i] == L'\\') {
            folder[i] = 0;
            CreateDirectoryW(folder, nullptr);
            folder[i] = L'\\';
        }
    }
}

static void dropCurrentFileBytes() {
    StateLockHold hold;
    launcher.totalBytesDone -= launcher.fileBytesDone;
}

enum AttemptResult { AttemptDone, AttemptRetry, AttemptGiveUp, AttemptStopped };

// The game may hold the target open for a while: 20 tries, 250 ms apart.
static bool moveIntoPlace(const wchar_t* partial, const wchar_t* target) {
    for (int tries = 1;; tries++) {
        if (MoveFileExW(partial, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        if (tries == 20) {
            return false;
        }
        Sleep(250);
    }
}

// The open partial file, how many more bytes the listed size allows, and
// how a write to it failed.
struct BoundedFile {
    HANDLE file;
    uint64_t room;
    bool writeFailed;
    DWORD writeError;
};

// fileSink that refuses bytes beyond the listed size: a server that sends
// more, or never stops, must not fill the player's disk.
static int boundedFileSink(const unsigned char* bytes, uint32_t count, void* context) {
    BoundedFile* target = (BoundedFile*)context;
    if (count > target->room) {
        return 0;
    }
    // A short write sets no error code of its own.
    SetLastError(ERROR_SUCCESS);
    if (!fileSink(bytes, count, &target->file)) {
        target->writeFailed = true;
        target->writeError = GetLastError();
        return 0;
    }
    target->room -= count;
    return 1;
}

static bool isDiskFullError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// A local file that takes fewer bytes than given has run out of room too.
static bool ranOutOfRoom(const BoundedFile& bounded) {
    return bounded.writeFailed &&
           (isDiskFullError(bounded.writeError) || bounded.writeError == ERROR_SUCCESS);
}

// Puts a verified partial file in place; the launcher's own stays for the
// self-update.
static AttemptResult placeVerified(ManifestEntry& entry, const wchar_t* partial,
                                   const wchar_t* target, DownloadOutcome* outcome) {
    if (equalsIgnoreCase(entry.path.c_str(), launcher.selfName)) {
        // The running executable cannot be overwritten; the self-update
        // swaps it in at the end of the run.
        outcome->selfUpdated = 1;
        return AttemptDone;
    }
    if (!moveIntoPlace(partial, target)) {
        formatText(outcome->runError, 600, TextCannotReplace, entry.path.c_str());
        return AttemptGiveUp;
    }
    return AttemptDone;
}

// Hashes the finished partial file and puts it in place.
static AttemptResult verifyAndPlace(ManifestEntry& entry, const wchar_t* partial,
                                    const wchar_t* target, DownloadOutcome* outcome) {
    setStatusText(0, TextVerifying, entry.path.c_str());
    uint64_t remembered;
    {
        StateLockHold hold;
        remembered = launcher.fileBytesDone;
        launcher.fileBytesDone = 0;
    }
    char digest[33];
    int hashed = fileMd5Hex(partial, digest);
    {
        StateLockHold hold;
        launcher.fileBytesDone = remembered;
    }
    if (!hashed && isStopRequested()) {
        // Closing mid-check says nothing about the file: keep it, so the
        // next run verifies it again instead of fetching it anew.
        return AttemptStopped;
    }
    // A file of another size than listed would count as changed on every
    // later run, even with the right digest.
    bool exists;
    bool sizeMatches = fileSizeOrZero(partial, &exists) == entry.size && exists;
    if (!hashed || !sizeMatches || !equalsIgnoreCaseAscii(digest, entry.md5)) {
        DeleteFileW(partial);
        dropCurrentFileBytes();
        formatText(outcome->runError, 600, TextDamaged, entry.path.c_str());
        return AttemptRetry;
    }
    return placeVerified(entry, partial, target, outcome);
}

static AttemptResult downloadAttempt(ManifestEntry& entry, const wchar_t* url,
                                     const wchar_t* partial, const wchar_t* target,
                                     uint64_t laterBytes, DownloadOutcome* outcome) {
    if (isStopRequested()) {
        return AttemptStopped;
    }
    bool exists;
    uint64_t offset = fileSizeOrZero(partial, &exists);
    if (offset > entry.size) {
        DeleteFileW(partial);
        offset = 0;
        exists = false;
    }
    {
        StateLockHold hold;
        launcher.totalBytesDone += offset;
        launcher.fileBytesDone = offset;
    }
    if (offset >= entry.size) {
        // Complete from an earlier run, or an empty listed file whose
        // partial file is made here: either way its bytes reach the disk
        // before it is checked and moved like any other.
        HANDLE complete = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        bool durable = complete != INVALID_HANDLE_VALUE && FlushFileBuffers(complete);
        if (complete != INVALID_HANDLE_VALUE) {
            CloseHandle(complete);
        }
        if (!durable) {
            formatText(outcome->runError, 600, TextCannotWrite, partial);
            return AttemptGiveUp;
        }
        return verifyAndPlace(entry, partial, target, outcome);
    }

    if (!driveHasRoom(entry.size - offset, laterBytes, outcome->runError)) {
        return AttemptGiveUp;
    }
    HANDLE file = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        formatText(outcome->runError, 600, TextCannotWrite, partial);
        return AttemptGiveUp;
    }
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)offset;
    int status = 0;
    int received = 0;
    BoundedFile bounded = {file, entry.size - offset, false, ERROR_SUCCESS};
    if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
        received = httpGet(url, offset, &status, boundedFileSink, &bounded);
        // The data reaches the disk before the digest vouches for it and
        // the move names it: a rename can outlive a power cut that the
        // file's content in memory does not.
        if (received && (status == 200 || status == 206) && !FlushFileBuffers(file)) {
            received = 0;
            bounded.writeFailed = true;
            bounded.writeError = GetLastError();
        }
    }
    CloseHandle(file);
    if (bounded.writeFailed && !ranOutOfRoom(bounded)) {
        dropCurrentFileBytes();
        formatText(outcome->runError, 600, TextCannotWrite, partial);
        return AttemptGiveUp;
    }

    if (status == 200 && offset > 0) {
        // The server ignored the range and sent the whole file after the
        // bytes already there: that partial file is useless.
        dropCurrentFileBytes();
        DeleteFileW(partial);
        return AttemptRetry;
    }
    if ((status == 200 || status == 206) && received) {
        return verifyAndPlace(entry, partial, target, outcome);
    }
    dropCurrentFileBytes();
    if (ranOutOfRoom(bounded)) {
        // Nothing of the player's is deleted; the partial file waits for
        // the room to resume.
        bool exists;
        uint64_t rest = bytesStillToCome(entry.size, fileSizeOrZero(partial, &exists));
        formatDriveFull(outcome->runError, rest, laterBytes);
        return AttemptGiveUp;
    }
    if (status == 404) {
        formatText(outcome->runError, 600, TextNotOnServer, entry.path.c_str());
        return AttemptGiveUp;
    }
    wchar_t reason[MaxTextChars];
    formatText(reason, MaxTextChars, status == 0 ? TextNoConnection : TextServerError);
    formatText(outcome->runError, 600, TextDownloadStopped, entry.path.c_str(), reason);
    if (!isStopRequested()) {
        Sleep(1500);
    }
    return AttemptRetry;
}

void runDownloadPass(std::vector<ManifestEntry>& entries, int needCount, uint64_t needBytes,
                     DownloadOutcome* outcome) {
    {
        StateLockHold hold;
        launcher.totalBytesDone = 0;
        launcher.totalBytesTotal = needBytes;
    }
    outcome->runError[0] = 0;
    outcome->runFailed = 0;
    outcome->selfUpdated = 0;

    // What each marked file still has to receive, and all of it together:
    // an update that cannot fit fails before its first request.
    std::vector<uint64_t> toCome(entries.size(), 0);
    uint64_t remaining = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].needsUpdate) {
            wchar_t target[520];
            wchar_t partial[520];
            entryPaths(entries[i], target, partial);
            bool exists;
            toCome[i] = bytesStillToCome(entries[i].size, fileSizeOrZero(partial, &exists));
            remaining = addBytes(remaining, toCome[i]);
        }
    }
    if (!driveHasRoom(remaining, 0, outcome->runError)) {
        outcome->runFailed = 1;
        return;
    }

    int number = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        ManifestEntry& entry = entries[i];
        if (isStopRequested()) {
            return;
        }
        if (!entry.needsUpdate) {
            continue;
        }
        uint64_t laterBytes = remaining >= toCome[i] ? remaining - toCome[i] : 0;
        remaining = laterBytes;
        {
            StateLockHold hold;
            copyWide(launcher.currentFile, 400, entry.path.c_str());
            launcher.fileBytesDone = 0;
            launcher.fileBytesTotal = entry.size;
        }
        number++;
        setStatusText(0, TextDownloading, number, needCount, entry.path.c_str());
        uint64_t base = launcher.totalBytesDone;

        wchar_t target[520];
        wchar_t partial[520];
        entryPaths(entry, target, partial);
        createParentFolders(target);

        char encoded[6000];
        wchar_t url[2400];
        encodeDownloadPath(entry.path, encoded, sizeof(encoded));
        wchar_t* encodedWide = utf8ToWide(encoded);
        formatWide(url, 2400, L"%lsclient/%ls", launcher.baseUrl, encodedWide);
        free(encodedWide);

        // What the file counts for in the total bar: its size, or what a
        // chunked update fetched instead.
        uint64_t counted = entry.size;
        AttemptResult result = AttemptRetry;
        if (chunkedUpdateApplies(entry, target, partial)) {
            ChunkedOutcome chunked = updateByChunks(entry, target, partial, laterBytes, &counted);
            if (chunked == ChunkedStopped) {
                return;
            }
            if (chunked == ChunkedBuilt) {
                result = placeVerified(entry, partial, target, outcome);
            }
        }
        for (int attempt = 0; attempt < 3 && result == AttemptRetry; attempt++) {
            result = downloadAttempt(entry, url, partial, target, laterBytes, outcome);
        }
        if (result == AttemptStopped) {
            return;
        }
        if (result != AttemptDone) {
            outcome->runFailed = 1;
            return;
        }
        entry.needsUpdate = 0;
        StateLockHold hold;
        launcher.totalBytesDone = base + counted;
    }
}
