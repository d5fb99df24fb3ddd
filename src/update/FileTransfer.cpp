#include "update/FileTransfer.h"

#include <stdlib.h>

#include "net/Sha256Stream.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"
#include "update/ChunkedUpdate.h"
#include "update/DiskSpace.h"
#include "update/CompressedResume.h"
#include "update/DownloadPath.h"
#include "update/WholeFileSource.h"
#include "update/FilePaths.h"
#include "update/FileRow.h"
#include "update/FileStamp.h"
#include "update/HashedWriter.h"
#include "update/Mirrors.h"
#include "update/PartialFolders.h"
#include "update/PlaceFile.h"
#include "update/RunReports.h"
#include "update/WriteFailure.h"
#include "update/ZstdReceiver.h"

namespace {

enum AttemptResult { AttemptDone, AttemptRetry, AttemptGiveUp, AttemptStopped };

const size_t hashedWriteBlockBytes = 1 << 20;

}  // namespace

void entryPaths(const RunContext& run, const ManifestEntry& entry, std::wstring* target,
                std::wstring* partial) {
    *target = runFilePath(run, entry.path);
    *partial = runFilePath(run, entry.path + partialSuffixW);
}

static uint64_t fileSizeOrZero(const wchar_t* path, bool* exists) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    *exists = GetFileAttributesExW(path, GetFileExInfoStandard, &data) != 0;
    if (!*exists) {
        return 0;
    }
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

uint64_t partialFileSize(const wchar_t* partial) {
    bool exists;
    return fileSizeOrZero(partial, &exists);
}

bool transfersEnded(const TransferPass* pass) {
    return InterlockedCompareExchange((volatile LONG*)&pass->ended, 0, 0) != 0 ||
           runCancelled(*pass->run);
}

// The path cannot be written, or rights are wanting when that is why.
static void reportCannotWrite(Transfer* t, DWORD error, const std::wstring& path) {
    RunResult result = writeFailureResult(*t->pass->run, error, RunCannotWrite);
    setRunOutcome(&t->failure, result, shownPath(path), error);
}

static bool folderKnown(TransferPass* pass, const std::wstring& folder) {
    TallyHold hold(*pass->run);
    return pass->folders.count(folder) != 0;
}

// Notes the entry's folder, once a pass, before a partial file is begun
// there: a later manifest may drop the folder as a whole.
static void notePartialFolderOnce(TransferPass* pass, const ManifestEntry& entry) {
    size_t last = entry.path.rfind(L'\\');
    if (last == std::wstring::npos) {
        return;  // the game folder itself is always looked into
    }
    std::wstring folder = entry.path.substr(0, last);
    TallyHold hold(*pass->run);
    if (pass->notedFolders.insert(folder).second) {
        notePartialFolder(pass->run->gameDir, folder);
    }
}

// The folders of the entry's path below the game folder, from the top
// down. False when one could not be made for want of rights.
static bool createParentFolders(Transfer* t, const ManifestEntry& entry) {
    const RunContext& run = *t->pass->run;
    size_t last = entry.path.rfind(L'\\');
    if (last == std::wstring::npos ||
        folderKnown(t->pass, runFilePath(run, entry.path.substr(0, last)))) {
        return true;
    }
    for (size_t slash = entry.path.find(L'\\'); slash != std::wstring::npos;
         slash = entry.path.find(L'\\', slash + 1)) {
        std::wstring folder = runFilePath(run, entry.path.substr(0, slash));
        if (folderKnown(t->pass, folder)) {
            continue;
        }
        if (run.elevated && refusedWhenElevated(run.gameDir, folder.c_str())) {
            reportCannotWrite(t, ERROR_CANT_RESOLVE_FILENAME, folder);
            return false;
        }
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            DWORD error = GetLastError();
            if (errorCallsForRights(error) &&
                GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
                reportCannotWrite(t, ERROR_ACCESS_DENIED, folder);
                return false;
            }
            if (error != ERROR_ALREADY_EXISTS) {
                continue;  // the file's own creation reports it
            }
        }
        TallyHold hold(run);
        t->pass->folders.insert(folder);
    }
    return true;
}

// A failed attempt takes back the bytes it counted, and only those: other
// transfers' bytes stay in the total.
static void takeBackBytes(Transfer* t) {
    TallyHold hold(*t->pass->run);
    hold.tally.totalBytesDone -= t->counted;
    t->counted = 0;
    reportFigures(*t->pass->run, WakeLater);
}

// The pause before another attempt, cut short when the pass ends.
static void pauseBeforeRetry(const TransferPass* pass) {
    for (int slice = 0; slice < 30 && !transfersEnded(pass); slice++) {
        Sleep(50);
    }
}

// Writes into the partial file what the listed size leaves room for, and
// counts it: a server that sends more, or never stops, must not fill the
// player's disk. A pass that has ended takes nothing more.
static bool writeReceived(const unsigned char* bytes, size_t count, void* context) {
    Transfer* t = (Transfer*)context;
    if (count > t->room || transfersEnded(t->pass)) {
        return false;
    }
    // A short write sets no error code of its own.
    SetLastError(ERROR_SUCCESS);
    if (t->writer ? !writerAppend(*t->writer, bytes, count)
                  : !writeWhole(t->file, bytes, (uint32_t)count)) {
        t->writeFailed = true;
        t->writeError = GetLastError();
        return false;
    }
    t->room -= count;
    if (t->streamHash && !streamDigestAdd(t->streamHash, bytes, count)) {
        streamDigestEnd(&t->streamHash);  // read back instead
    }
    if (t->streamSha256 && !sha256Add(*t->streamSha256, bytes, count)) {
        streamDigestEnd(&t->streamHash);  // read back instead
        t->streamSha256 = nullptr;
    }
    TallyHold hold(*t->pass->run);
    hold.tally.totalBytesDone += count;
    t->counted += count;
    t->allowed -= count;
    t->pass->inFlightBytes -= count;
    if (holdsFileRow(*t->pass->run, t->holder)) {
        hold.tally.fileBytesDone += count;
    }
    reportFigures(*t->pass->run, WakeSoon);
    return true;
}

// The body as it arrives: a compressed one goes to its decoder, which
// writes what it gives.
static int transferSink(const unsigned char* bytes, uint32_t count, void* context) {
    Transfer* t = (Transfer*)context;
    if (!t->zstd) {
        return writeReceived(bytes, count, t) ? 1 : 0;
    }
    return !transfersEnded(t->pass) && receiverTake(*t->zstd, bytes, count) ? 1 : 0;
}

static bool isDiskFullError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// A local file that takes fewer bytes than given has run out of room too.
static bool ranOutOfRoom(const Transfer* t) {
    return t->writeFailed && (isDiskFullError(t->writeError) || t->writeError == ERROR_SUCCESS);
}

// Whether the drive takes the rest of this file beside what the other
// transfers may still write; the text counts the files not started too.
static bool roomForAttempt(Transfer* t, uint64_t rest) {
    uint64_t inFlight, later;
    {
        TallyHold hold(*t->pass->run);
        inFlight = t->pass->inFlightBytes;
        later = t->pass->laterBytes;
    }
    uint64_t shortfall = 0;
    if (!driveHasRoom(t->pass->run->gameDir, addBytes(rest, inFlight), later, &shortfall)) {
        setRunOutcome(&t->failure, RunDiskSpace, {}, 0, shortfall);
        return false;
    }
    return true;
}

// Puts a verified partial file in place; the launcher's own stays for the
// self-update.
static AttemptResult placeVerified(Transfer* t, const ManifestEntry& entry,
                                   const wchar_t* partial, const wchar_t* target) {
    if (equalsIgnoreCase(entry.path.c_str(), t->pass->run->launcherName)) {
        // The running executable cannot be overwritten; the self-update
        // swaps it in at the end of the run. Until then the cache records
        // the file under the name, which is harmless: that entry is
        // always hashed.
        t->stamped = false;
        TallyHold hold(*t->pass->run);
        t->pass->outcome->selfUpdated = 1;
        return AttemptDone;
    }
    DWORD error =
        moveIntoPlace(partial, target, t->pass->run->gameDir, t->pass->run->elevated);
    if (error != ERROR_SUCCESS) {
        RunResult result =
            writeFailureResult(*t->pass->run,
                               moveCallsForRights(target, error) ? error : ERROR_SUCCESS,
                               RunCannotReplace);
        setRunOutcome(&t->failure, result, entry.path, error);
        return AttemptGiveUp;
    }
    return AttemptDone;
}

// A download that did not give the listed bytes: dropped for another
// attempt.
static AttemptResult dropDamaged(Transfer* t, const ManifestEntry& entry,
                                 const wchar_t* partial) {
    DeleteFileW(partial);
    takeBackBytes(t);
    setRunOutcome(&t->failure, RunDamaged, entry.path);
    return AttemptRetry;
}

// The finished partial file with its digests (null when hashing failed;
// the SHA-256 null too when the entry lists none): in place when it has the
// listed size and digests, else dropped for another attempt.
static AttemptResult placeIfListed(Transfer* t, ManifestEntry& entry, const wchar_t* partial,
                                   const wchar_t* target, const char* digest,
                                   const char* sha256) {
    // A file of another size than listed would count as changed on every
    // later run, even with the right digest.
    bool exists;
    bool sizeMatches = fileSizeOrZero(partial, &exists) == entry.size && exists;
    if (!digest || !sizeMatches || !equalsIgnoreCaseAscii(digest, entry.md5) ||
        !entrySha256Matches(entry, sha256)) {
        return dropDamaged(t, entry, partial);
    }
    return placeVerified(t, entry, partial, target);
}

// Hashes the finished partial file and puts it in place. The status line
// and the file bar show the check only while this file holds the row.
static AttemptResult verifyAndPlace(Transfer* t, ManifestEntry& entry, const wchar_t* partial,
                                    const wchar_t* target) {
    const RunContext& run = *t->pass->run;
    uint64_t remembered = 0;
    {
        TallyHold hold(run);
        if (holdsFileRow(run, t->holder)) {
            remembered = hold.tally.fileBytesDone;
            hold.tally.fileBytesDone = 0;
            reportStatusWithFigures(run, StatusVerifying, 0, 0, entry.path.c_str());
        }
    }
    char digest[33];
    char sha256[65];
    bool withSha256 = entry.sha256[0] != 0;
    FileRowHold row = {&run, t->holder};
    int hashed = 0;
    t->stamped = false;
    HANDLE file = CreateFileW(partial, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // Taken before the first read, through the handle that reads.
        t->stamped = readHandleStamp(file, &t->hashed);
        hashed = handleDigestsHexWith(t->digest, file, digest, withSha256 ? sha256 : nullptr,
                                      fileRowProgress, &row, runToken(run));
        CloseHandle(file);
    }
    {
        TallyHold hold(run);
        if (holdsFileRow(run, t->holder)) {
            hold.tally.fileBytesDone = remembered;
            reportFigures(run, WakeLater);
        }
    }
    if (!hashed && runCancelled(*t->pass->run)) {
        // Closing mid-check says nothing about the file: keep it, so the
        // next run verifies it again instead of fetching it anew.
        return AttemptStopped;
    }
    return placeIfListed(t, entry, partial, target, hashed ? digest : nullptr,
                         hashed && withSha256 ? sha256 : nullptr);
}

// A partial file as long as the listed size, complete from an earlier run,
// or an empty listed file whose partial file is made here: either way its
// bytes reach the disk before it is checked and moved like any other.
static AttemptResult placeComplete(Transfer* t, ManifestEntry& entry, const wchar_t* partial,
                                   const wchar_t* target) {
    HANDLE complete = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    bool durable = complete != INVALID_HANDLE_VALUE && FlushFileBuffers(complete);
    DWORD error = durable ? ERROR_SUCCESS : GetLastError();
    if (complete != INVALID_HANDLE_VALUE) {
        CloseHandle(complete);
    }
    if (!durable) {
        reportCannotWrite(t, error, partial);
        return AttemptGiveUp;
    }
    return verifyAndPlace(t, entry, partial, target);
}

// The request from byte `from` of the resource into the open partial file,
// from offset on. The data reaches the disk before the digest vouches for it
// and the move names it: a rename can outlive a power cut that the file's
// content in memory does not.
static int receiveInto(Transfer* t, const wchar_t* url, uint64_t from, uint64_t offset,
                       uint64_t rest, int* status) {
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)offset;
    t->room = rest;
    t->writeFailed = false;
    t->writeError = ERROR_SUCCESS;
    {
        TallyHold hold(*t->pass->run);
        t->allowed = rest;
        t->pass->inFlightBytes += rest;
    }
    int received = 0;
    if (SetFilePointerEx(t->file, position, nullptr, FILE_BEGIN)) {
        const RunContext& run = *t->pass->run;
        received = httpGet(run.session, runToken(run), url, from, status, transferSink, t);
        // What the decoder and the writer still hold goes to the file
        // whatever happened: a resume starts after every byte that arrived.
        if (t->zstd && receiverFinish(*t->zstd) != ZstdFed) {
            received = 0;
        }
        SetLastError(ERROR_SUCCESS);
        if (t->writer && !t->writeFailed && !writerFlush(*t->writer)) {
            received = 0;
            t->writeFailed = true;
            t->writeError = GetLastError();
        }
        if (received && (*status == 200 || *status == 206) && !FlushFileBuffers(t->file)) {
            received = 0;
            t->writeFailed = true;
            t->writeError = GetLastError();
        }
    }
    TallyHold hold(*t->pass->run);
    t->pass->inFlightBytes -= t->allowed;
    t->allowed = 0;
    return received;
}

// A download from the file's start hashes what it writes: its MD5, and its
// SHA-256 into sha when that is given. A digest that cannot begin leaves
// neither, and the file is read back instead.
static void beginStreamDigests(Transfer* t, Sha256Stream* sha) {
    if (!streamDigestBegin(t->digest, &t->streamHash) || !sha) {
        return;
    }
    if (!sha256Begin(*sha)) {
        streamDigestEnd(&t->streamHash);
        return;
    }
    t->streamSha256 = sha;
}

// The digests of the bytes that passed as hex (digest, and sha256 when
// withSha256); false when one was not taken or failed. Ends them either way.
static bool finishStreamDigests(Transfer* t, bool withSha256, char* digest, char* sha256) {
    bool done = t->streamHash && streamDigestHex(t->streamHash, digest);
    streamDigestEnd(&t->streamHash);
    unsigned char value[32];
    if (done && withSha256) {
        done = t->streamSha256 && sha256Finish(*t->streamSha256, value);
        if (done) {
            sha256Text(value, sha256);
        }
    }
    t->streamSha256 = nullptr;
    return done;
}

// Whether a compressed body failed to decode, or came whole (as many bytes
// as listed) without ending its last frame: damage like a wrong digest. A
// body that came short is left to the size check or to resume.
static bool compressedDamaged(const ZstdReceiver& receiver, int received, int status) {
    if (receiver.failure == ZstdDamaged) {
        return true;
    }
    return received && (status == 200 || status == 206) &&
           receiver.stream.compressedLeft == 0 && !zstdComplete(receiver.stream);
}

// One attempt from url, or with zstdUrl (may be null) from the compressed
// object there.
static AttemptResult downloadAttempt(Transfer* t, ManifestEntry& entry, const wchar_t* url,
                                     const wchar_t* zstdUrl, const wchar_t* partial,
                                     const wchar_t* target) {
    if (transfersEnded(t->pass)) {
        return AttemptStopped;
    }
    bool exists;
    uint64_t offset = fileSizeOrZero(partial, &exists);
    if (offset > entry.size) {
        if (!DeleteFileW(partial) && errorCallsForRights(GetLastError())) {
            reportCannotWrite(t, ERROR_ACCESS_DENIED, partial);
            return AttemptGiveUp;
        }
        offset = 0;
    }
    // A compressed object goes on from the start of the frame that holds
    // the partial file's end; without its seek table the raw object goes on
    // from the end itself.
    uint64_t from = offset;
    if (zstdUrl && offset > 0 && offset < entry.size &&
        !compressedResumePoint(*t->pass->run, zstdUrl, entry, partial, &offset, &from)) {
        zstdUrl = nullptr;
    }
    {
        const RunContext& run = *t->pass->run;
        TallyHold hold(run);
        hold.tally.totalBytesDone += offset;
        t->counted = offset;
        if (holdsFileRow(run, t->holder)) {
            hold.tally.fileBytesDone = offset;
        }
        reportFigures(run, WakeLater);
    }
    if (offset >= entry.size) {
        return placeComplete(t, entry, partial, target);
    }

    uint64_t rest = entry.size - offset;
    if (!roomForAttempt(t, rest)) {
        takeBackBytes(t);
        return AttemptGiveUp;
    }
    t->file = CreateFileW(partial, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t->file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        takeBackBytes(t);
        reportCannotWrite(t, error, partial);
        return AttemptGiveUp;
    }
    // From the start, the bytes are hashed as they are written; a resumed
    // file is read back whole.
    t->streamHash = 0;
    t->streamSha256 = nullptr;
    bool withSha256 = entry.sha256[0] != 0;
    Sha256Stream streamSha256;
    HashedWriter* writer = nullptr;
    if (offset == 0 && entry.size >= hashedWriteMinSize) {
        writer = new HashedWriter(t->file, hashedWriteBlockBytes, writerFlushStep, withSha256);
    } else if (offset == 0) {
        beginStreamDigests(t, withSha256 ? &streamSha256 : nullptr);
    }
    t->writer = writer;
    // A big file is decoded on a thread of its own, as it is hashed.
    ZstdReceiver* receiver = zstdUrl ? new ZstdReceiver : nullptr;
    if (receiver && !receiverBegin(*receiver, entry.zstdSize - from, rest, writeReceived, t,
                                   rest >= hashedWriteMinSize)) {
        delete receiver;
        receiver = nullptr;
        from = offset;
    }
    t->zstd = receiver;
    int status = 0;
    int received = receiveInto(t, receiver ? zstdUrl : url, from, offset, rest, &status);
    bool damaged = receiver && compressedDamaged(*receiver, received, status);
    delete receiver;
    t->zstd = nullptr;
    char digest[33];
    char sha256[65];
    bool streamed = finishStreamDigests(t, withSha256, digest, sha256) && t->room == 0;
    if (writer) {
        unsigned char md5[16];
        unsigned char value[32];
        streamed = !t->writeFailed && t->room == 0 &&
                   writerFinish(*writer, md5, withSha256 ? value : nullptr);
        if (streamed) {
            md5Text(md5, digest);
            if (withSha256) {
                sha256Text(value, sha256);
            }
        }
        // Its threads are done with the file before the file is closed.
        delete writer;
        t->writer = nullptr;
    }
    // The handle that wrote what was hashed, flushed and shared with no one.
    t->stamped = streamed && readHandleStamp(t->file, &t->hashed);
    CloseHandle(t->file);
    t->file = INVALID_HANDLE_VALUE;
    if (damaged) {
        return dropDamaged(t, entry, partial);
    }
    if (received && status == 206 && offset > 0 && t->room > 0) {
        // A resumed body without a length ended before the listed size: a
        // cut, not damage, so the bytes there stay for the next attempt.
        received = 0;
        status = 0;
    }
    if ((status == 200 || status == 206) && received && !(status == 200 && offset > 0)) {
        if (streamed) {
            return placeIfListed(t, entry, partial, target, digest,
                                 withSha256 ? sha256 : nullptr);
        }
        return verifyAndPlace(t, entry, partial, target);
    }
    takeBackBytes(t);
    if (transfersEnded(t->pass)) {
        // Ended by another file's failure or a cancel: the partial file keeps
        // what arrived, for the next run.
        return AttemptStopped;
    }
    if (t->writeFailed && !ranOutOfRoom(t)) {
        reportCannotWrite(t, t->writeError, partial);
        return AttemptGiveUp;
    }
    if (status == 200 && offset > 0) {
        // The server ignored the range and sent the whole file after the
        // bytes already there: that partial file is useless.
        DeleteFileW(partial);
        return AttemptRetry;
    }
    if (ranOutOfRoom(t)) {
        // Nothing of the player's is deleted; the partial file waits for
        // the room to resume.
        uint64_t inFlight, later;
        {
            TallyHold hold(*t->pass->run);
            inFlight = t->pass->inFlightBytes;
            later = t->pass->laterBytes;
        }
        uint64_t lacking = bytesStillToCome(entry.size, partialFileSize(partial));
        uint64_t shortfall =
            driveFullShortfall(t->pass->run->gameDir, lacking, addBytes(inFlight, later));
        setRunOutcome(&t->failure, RunDiskSpace, entry.path, t->writeError, shortfall);
        return AttemptGiveUp;
    }
    if (status == 404) {
        setRunOutcome(&t->failure, RunNotOnServer, entry.path);
        return AttemptGiveUp;
    }
    // Another attempt would meet the same proxy.
    if (status == 407) {
        setRunOutcome(&t->failure, RunProxySignIn, entry.path);
        return AttemptGiveUp;
    }
    setRunOutcome(&t->failure, status == 0 ? RunConnectionLost : RunServerError, entry.path);
    if (baseCount(*t->pass->run) < 2) {
        pauseBeforeRetry(t->pass);  // a mirror takes over at once
    }
    return AttemptRetry;
}

// Whole-file attempts, each from the best base that this file has not
// tried yet: damage, no answer or a 5xx count against the base; a base
// without the file is not asked for it again, and the file is missing only
// when no base has it. A lone server gets three attempts.
static AttemptResult downloadFromBases(Transfer* t, ManifestEntry& entry, const wchar_t* relative,
                                       const wchar_t* partial, const wchar_t* target) {
    const RunContext& run = *t->pass->run;
    bool mirrored = baseCount(run) > 1;
    AttemptResult result = AttemptRetry;
    setRunOutcome(&t->failure, RunNotOnServer, entry.path);
    tryBases(run, takeBaseStart(run), 3, [&](size_t base) {
        wchar_t url[maxUrlChars + 1];
        if (!formatBaseUrl(run, base, relative, url, maxUrlChars + 1)) {
            return BaseLacks;
        }
        // An object's name leaves room for the suffix.
        wchar_t zstdUrl[maxUrlChars + 5];
        formatWide(zstdUrl, maxUrlChars + 5, L"%ls%ls", url, zstdObjectSuffixW);
        result = downloadAttempt(t, entry, url, entry.zstdSize ? zstdUrl : nullptr, partial,
                                 target);
        if (result == AttemptRetry) {
            return BaseFailed;
        }
        if (result == AttemptGiveUp && t->failure.result == RunNotOnServer && mirrored) {
            result = AttemptRetry;
            return BaseLacks;
        }
        return result == AttemptDone ? BaseServed : BaseEnd;
    });
    return result;
}

// The chunked path of one file, through the pass's session; while it
// builds, the file's whole size counts as in flight for the other
// transfers' room checks.
static ChunkedOutcome updateWithChunks(Transfer* t, const ManifestEntry& entry,
                                       const wchar_t* target, const wchar_t* partial,
                                       uint64_t* worth) {
    ChunkedLink link = {t->pass->run, t->holder, 0, &t->pass->ended, 0};
    {
        TallyHold hold(*t->pass->run);
        link.roomBeside = addBytes(t->pass->inFlightBytes, t->pass->laterBytes);
        t->pass->inFlightBytes += entry.size;
    }
    ChunkedOutcome outcome = updateByChunks(&link, entry, target, partial, worth);
    TallyHold hold(*t->pass->run);
    t->pass->inFlightBytes -= entry.size;
    t->counted = link.received;
    return outcome;
}

FileOutcome transferFile(Transfer* t, ManifestEntry& entry) {
    std::wstring targetPath;
    std::wstring partialPath;
    entryPaths(*t->pass->run, entry, &targetPath, &partialPath);
    if (!createParentFolders(t, entry)) {
        return FileFailed;
    }
    if (t->pass->run->elevated &&
        refusedWhenElevated(t->pass->run->gameDir, partialPath.c_str())) {
        reportCannotWrite(t, ERROR_CANT_RESOLVE_FILENAME, partialPath);
        return FileFailed;
    }
    t->stamped = false;
    notePartialFolderOnce(t->pass, entry);
    const wchar_t* target = targetPath.c_str();
    const wchar_t* partial = partialPath.c_str();

    std::wstring relative = wholeFilePath(entry);

    t->counted = 0;
    // What the file counts for in the total bar: its size, or what a
    // chunked update fetched instead.
    uint64_t worth = entry.size;
    AttemptResult result = AttemptRetry;
    if (chunkedUpdateApplies(entry, target, partial)) {
        ChunkedOutcome chunked = updateWithChunks(t, entry, target, partial, &worth);
        if (chunked == ChunkedStopped) {
            return FileStopped;
        }
        if (chunked == ChunkedBuilt) {
            result = placeVerified(t, entry, partial, target);
        }
    }
    if (result == AttemptRetry) {
        result = downloadFromBases(t, entry, relative.c_str(), partial, target);
    }
    if (result == AttemptStopped) {
        return FileStopped;
    }
    if (result != AttemptDone) {
        return FileFailed;
    }
    entry.needsUpdate = 0;
    FileStamp stamp;
    if (t->stamped) {
        stampEntry(&entry, t->hashed);
    } else if (readFileStamp(target, &stamp)) {
        // A chunked build, checked as it was put together, or the
        // launcher's own file.
        stampEntry(&entry, stamp);
    }
    TallyHold hold(*t->pass->run);
    hold.tally.totalBytesDone += worth - t->counted;
    t->counted = 0;
    reportFigures(*t->pass->run, WakeLater);
    return FileDone;
}
