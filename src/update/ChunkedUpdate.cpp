#include "update/ChunkedUpdate.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "net/FileDigest.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "protocol/ChunkList.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"
#include "update/ChunkAssembly.h"
#include "update/DiskSpace.h"
#include "update/FileRow.h"
#include "update/LocalChunks.h"
#include "update/Mirrors.h"
#include "update/RunReports.h"
#include "update/StateCache.h"

namespace {

struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() { close(); }
    void close() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
        handle = INVALID_HANDLE_VALUE;
    }
};

bool fileSize(const wchar_t* path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    *size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return true;
}

// "chunks/lists/<md5><suffix>" with the digest in lower case, relative to a
// base URL; false for a digest that is not 32 hexadecimal digits.
bool listPath(const char* md5, const wchar_t* suffix, wchar_t* path) {
    wchar_t digest[33];
    for (int i = 0; i < 32; i++) {
        char c = md5[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
        digest[i] = (wchar_t)(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    digest[32] = 0;
    formatWide(path, 100, L"%ls%ls%ls", chunkListsFolderW, digest, suffix);
    return md5[32] == 0;
}

// Whether the update should end as if stopped: the run cancelled, or the
// pass ended for every transfer by another file's failure.
bool ended(const ChunkedLink* link) {
    return runCancelled(*link->run) ||
           (link->ended && InterlockedCompareExchange((volatile LONG*)link->ended, 0, 0) != 0);
}

// Bytes received for this file: into the total, and into the file row
// while this file holds it.
int countForFile(ChunkedLink* link, uint32_t count) {
    if (ended(link)) {
        return 0;
    }
    TallyHold hold(*link->run);
    hold.tally.totalBytesDone += count;
    link->received += count;
    if (holdsFileRow(*link->run, link->holder)) {
        hold.tally.fileBytesDone += count;
    }
    reportFigures(*link->run, WakeSoon);
    return 1;
}

// The list's body, counted in the bars as it arrives, up to `limit` bytes:
// a list longer than its file can have is not taken into memory.
struct ListBody {
    ChunkedLink* link;
    uint64_t limit;
    TransferBuffer buffer;
};

int listSink(const unsigned char* bytes, uint32_t count, void* context) {
    ListBody* body = (ListBody*)context;
    return body->buffer.size + count <= body->limit && countForFile(body->link, count) &&
           memorySink(bytes, count, &body->buffer);
}

// Takes out of the bars the bytes that a failed request counted: the next
// base sends them again.
void uncount(ChunkedLink* link, uint64_t count) {
    TallyHold hold(*link->run);
    hold.tally.totalBytesDone -= count;
    link->received -= count;
    if (holdsFileRow(*link->run, link->holder)) {
        hold.tally.fileBytesDone -= count < hold.tally.fileBytesDone ? count
                                                                     : hold.tally.fileBytesDone;
    }
    reportFigures(*link->run, WakeLater);
}

// Fetches the list of the file whose MD5 is `md5` into body: whole, or
// with `head` only its first head bytes, from base. True when the answer
// came whole as asked (a 200, or a 206 for a head); status gets its status.
bool getList(ChunkedLink* link, size_t base, const char* md5, const wchar_t* suffix,
             uint64_t head, ListBody& body, int* status) {
    wchar_t path[100];
    wchar_t url[maxUrlChars + 1];
    const RunContext& run = *link->run;
    *status = 0;
    if (!listPath(md5, suffix, path) || !formatBaseUrl(run, base, path, url, maxUrlChars + 1)) {
        return false;
    }
    uint64_t last = head == 0 ? httpRangeToEnd : head - 1;
    return httpGetText(run.session, runToken(run), url, 0, last, status, listSink, &body) &&
           *status == (head == 0 ? 200 : 206);
}

// A list, or its head, that `taken` accepts, from the first base that has
// one: lists are immutable, so a base that gives none in time, a 5xx, a 404
// or one that `taken` refuses (damaged) counts as failed and the next is
// asked. The body that was taken stays in body; listBytes counts it.
template <typename Take>
bool fetchListFromBases(ChunkedLink* link, const char* md5, const wchar_t* suffix, uint64_t head,
                        uint64_t limit, uint64_t* listBytes, Take taken) {
    const RunContext& run = *link->run;
    BaseTry result = tryBases(run, takeBaseStart(run), 1, [&](size_t base) {
        ListBody body = {link, limit, {}};
        int status = 0;
        uint64_t before = link->received;
        bool took = getList(link, base, md5, suffix, head, body, &status) &&
                    taken(body.buffer.data, (size_t)body.buffer.size);
        free(body.buffer.data);
        // A whole answer that was refused is damaged; another answer than
        // the one asked for (a 200 to a head's range) is no fault.
        bool failed = baseFailedStatus(status) || status == 404 ||
                      status == (head == 0 ? 200 : 206);
        if (took || ended(link) || !failed || baseCount(run) < 2) {
            *listBytes += body.buffer.size;
            return took ? BaseServed : BaseEnd;
        }
        uncount(link, link->received - before);
        return BaseFailed;
    });
    return result == BaseServed;
}

// The list of the file whose MD5 is `md5`, which must be `size` bytes.
bool fetchList(ChunkedLink* link, const char* md5, uint64_t size, ChunkList& list,
               uint64_t* listBytes) {
    return fetchListFromBases(link, md5, listSuffixW, 0, chunkListBytesLimit(size), listBytes,
                              [&](const unsigned char* data, size_t bytes) {
                                  return parseCutChunkList(data, bytes, list) &&
                                         list.fileSize == size;
                              });
}

// The list of the new file: where the manifest says its packs hold
// compressed chunks, the compressed list, which names them; when that one
// cannot be had, the plain one, whose chunks are all stored raw.
bool fetchNewList(ChunkedLink* link, const ManifestEntry& entry, ChunkList& list,
                  uint64_t* listBytes) {
    bool compressed =
        entry.zstdChunks &&
        fetchListFromBases(link, entry.md5, compressedListSuffixW, 0,
                           compressedChunkListBytesLimit(entry.size), listBytes,
                           [&](const unsigned char* data, size_t bytes) {
                               return parseCutCompressedChunkList(data, bytes, list) &&
                                      list.fileSize == entry.size;
                           });
    if (compressed) {
        return true;
    }
    return !ended(link) && fetchList(link, entry.md5, entry.size, list, listBytes);
}

// Enough for a list's header, a few pack names and its first run.
const uint64_t listHeadBytes = 1024;

// Smaller lists are fetched whole: their head is most of them.
const uint64_t headFirstMinSize = 32 * 1024 * 1024;

// When the old copy's list is one run, as a file published whole has, the
// old copy holds that stretch of its pack byte for byte: the new list's
// chunks that lie there are found at the same place in the old copy, and
// the first bytes of the old list tell all that. False when they do not.
// The old copy's lists are the plain ones, which every publish writes; a
// chunk that the new list has compressed is not its raw bytes in a pack.
bool oneRunOldCopy(ChunkedLink* link, const char* md5, uint64_t oldSize,
                   const ChunkList& newList, std::vector<LocalChunk>& local,
                   uint64_t* listBytes) {
    ChunkListHead head;
    bool parsed = fetchListFromBases(link, md5, listSuffixW, listHeadBytes, listHeadBytes,
                                     listBytes,
                                     [&](const unsigned char* data, size_t bytes) {
                                         return parseChunkListHead(data, bytes, head);
                                     });
    if (!parsed || head.fileSize != oldSize || head.firstCount != head.chunkCount) {
        return false;
    }
    const std::string& pack = head.packs[head.firstPack];
    uint64_t from = head.firstOffset;
    for (const ListedChunk& chunk : newList.chunks) {
        if (newList.packs[chunk.pack] != pack || chunk.stored != chunk.size ||
            chunk.packOffset < from ||
            chunk.size > oldSize || chunk.packOffset - from > oldSize - chunk.size) {
            continue;
        }
        LocalChunk found;
        memcpy(found.sha256, chunk.sha256, 32);
        found.size = chunk.size;
        found.offset = chunk.packOffset - from;
        local.push_back(found);
    }
    return true;
}

// Whether the list names a chunk that its pack holds compressed: such a
// chunk has no place in a raw pack that the old copy could match.
bool namesCompressedChunk(const ChunkList& list) {
    for (const ListedChunk& chunk : list.chunks) {
        if (chunk.stored != chunk.size) {
            return true;
        }
    }
    return false;
}

// The old copy's chunks from its own list, when the state cache vouches for
// its digest: nothing of it is read or hashed here. Should the copy not hold
// what the cache says, the new file's MD5 differs and the file is
// downloaded whole, as for any other failure.
bool listedLocalChunks(ChunkedLink* link, const ManifestEntry& entry, HANDLE old,
                       uint64_t oldSize, const ChunkList& newList,
                       std::vector<LocalChunk>& local, uint64_t* listBytes) {
    FILETIME written;
    if (stateCacheIsEmpty() || !GetFileTime(old, nullptr, nullptr, &written)) {
        return false;
    }
    uint64_t time = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
    const char* md5 = lookupStateCache(oldSize, time, entry.path.c_str());
    if (!md5) {
        return false;
    }
    // Against a list of compressed chunks the head would match only its
    // raw ones: the old copy's whole list finds them all.
    if (oldSize >= headFirstMinSize && !namesCompressedChunk(newList) &&
        oneRunOldCopy(link, md5, oldSize, newList, local, listBytes)) {
        return true;
    }
    if (ended(link)) {
        return false;
    }
    ChunkList list;
    if (!fetchList(link, md5, oldSize, list, listBytes)) {
        return false;
    }
    local.resize(list.chunks.size());
    uint64_t offset = 0;
    for (size_t i = 0; i < list.chunks.size(); i++) {
        memcpy(local[i].sha256, list.chunks[i].sha256, 32);
        local[i].size = list.chunks[i].size;
        local[i].offset = offset;
        offset += list.chunks[i].size;
    }
    return true;
}

// A range's bytes go to the assembly's sink once they are counted.
struct CountedRange {
    ChunkedLink* link;
    TransferSink sink;
    void* sinkContext;
    uint64_t delivered;  // bytes the assembly took
    bool refused;        // the assembly refused bytes
};

int countedRangeSink(const unsigned char* bytes, uint32_t count, void* context) {
    CountedRange* range = (CountedRange*)context;
    if (!countForFile(range->link, count)) {
        return 0;
    }
    if (!range->sink(bytes, count, range->sinkContext)) {
        range->refused = true;
        return 0;
    }
    range->delivered += count;
    return 1;
}

// Packs are immutable: a base that gives no answer in time, a 5xx or a 404
// counts as failed and the next base sends the rest of the range, from the
// first byte that did not come. Bytes the assembly refused (a damaged
// chunk) cannot be taken back here: the base counts as failed and the
// range fails, so the file comes whole, from a base that is doing well.
bool fetchPackRange(const PackRange& range, const std::string& packName, TransferSink sink,
                    void* sinkContext, void* context) {
    CountedRange counted = {(ChunkedLink*)context, sink, sinkContext, 0, false};
    wchar_t* name = utf8ToWide(packName.c_str());
    wchar_t path[maxUrlChars + 1];
    formatWide(path, maxUrlChars + 1, L"%ls%ls%ls", chunkPacksFolderW, name, packSuffixW);
    free(name);
    const RunContext& run = *counted.link->run;
    uint64_t last = range.first + range.length - 1;
    BaseTry result = tryBases(run, takeBaseStart(run), 1, [&](size_t base) {
        wchar_t url[maxUrlChars + 1];
        if (!formatBaseUrl(run, base, path, url, maxUrlChars + 1)) {
            return BaseLacks;
        }
        int status = 0;
        if (httpGetRange(run.session, runToken(run), url, range.first + counted.delivered, last,
                         &status, countedRangeSink, &counted) &&
            status == 206) {
            return BaseServed;
        }
        if (ended(counted.link) || baseCount(run) < 2) {
            return BaseEnd;
        }
        if (counted.refused) {
            noteBaseFailed(run, base);
            return BaseEnd;
        }
        return baseFailedStatus(status) || status == 404 || status == 206 ? BaseFailed : BaseEnd;
    });
    return result == BaseServed;
}

// The bars count `counted` bytes for this file from now on, instead of
// what they counted so far (`before`); the file's bytes done stay.
void countFileAs(const ChunkedLink* link, uint64_t before, uint64_t counted) {
    TallyHold hold(*link->run);
    hold.tally.totalBytesTotal = hold.tally.totalBytesTotal - before + counted;
    if (holdsFileRow(*link->run, link->holder)) {
        hold.tally.fileBytesTotal = counted;
    }
    reportFigures(*link->run, WakeLater);
}

// Back to the whole file's size and nothing of it done.
void countWholeFile(ChunkedLink* link, const ManifestEntry& entry, uint64_t before) {
    countFileAs(link, before, entry.size);
    TallyHold hold(*link->run);
    hold.tally.totalBytesDone -= link->received;
    link->received = 0;
    if (holdsFileRow(*link->run, link->holder)) {
        hold.tally.fileBytesDone = 0;
    }
    reportFigures(*link->run, WakeLater);
}

// One file is cut at a time: a cut already keeps every core busy, and
// several transfers cutting at once would multiply its threads.
SRWLOCK cutGate = SRWLOCK_INIT;

bool cutOldCopy(const ChunkedLink* link, const wchar_t* target, uint64_t size,
                std::vector<LocalChunk>& local) {
    AcquireSRWLockExclusive(&cutGate);
    bool cut = cutLocalFile(target, size, local, runToken(*link->run));
    ReleaseSRWLockExclusive(&cutGate);
    return cut;
}

// What the whole download puts on the wire: the compressed object where
// the manifest lists one.
uint64_t wholeDownloadBytes(const ManifestEntry& entry) {
    return entry.zstdSize != 0 ? entry.zstdSize : entry.size;
}

bool digestMatches(const unsigned char* md5, const char* expected) {
    char text[33];
    md5Text(md5, text);
    return equalsIgnoreCaseAscii(text, expected);
}

// The new file flushed to disk with the listed size and digests (the
// SHA-256 only when the entry lists one).
bool builtWhole(HANDLE file, const ManifestEntry& entry, const unsigned char* md5,
                const unsigned char* sha256) {
    char shaText[65];
    sha256Text(sha256, shaText);
    LARGE_INTEGER size;
    return FlushFileBuffers(file) && GetFileSizeEx(file, &size) &&
           (uint64_t)size.QuadPart == entry.size && digestMatches(md5, entry.md5) &&
           entrySha256Matches(entry, shaText);
}

}  // namespace

bool chunkedUpdateApplies(const ManifestEntry& entry, const wchar_t* target,
                          const wchar_t* partial) {
    uint64_t size;
    return entry.size >= chunkedFileMinSize && fileSize(target, &size) &&
           GetFileAttributesW(partial) == INVALID_FILE_ATTRIBUTES;
}

// updateByChunks without its guard; *countedAs follows what the bars count
// the file for.
static ChunkedOutcome buildByChunks(ChunkedLink* link, const ManifestEntry& entry,
                                    const wchar_t* target, const wchar_t* partial,
                                    uint64_t* counted, uint64_t* countedAs) {
    *counted = entry.size;
    uint64_t shortfall;
    ChunkList list;
    uint64_t listBytes = 0;
    // The whole download's own checks report a drive without room.
    if (!driveHasRoom(link->run->gameDir, entry.size, link->roomBeside, &shortfall) ||
        !fetchNewList(link, entry, list, &listBytes)) {
        countWholeFile(link, entry, entry.size);
        return ended(link) ? ChunkedStopped : ChunkedNotUsed;
    }

    // Nobody writes to the old copy until the new file is built: the
    // chunks copied from it are the bytes whose digests were matched.
    FileHandle old;
    old.handle = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER oldSize;
    std::vector<LocalChunk> local;
    if (old.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(old.handle, &oldSize) ||
        (!listedLocalChunks(link, entry, old.handle, (uint64_t)oldSize.QuadPart, list, local,
                            &listBytes) &&
         !cutOldCopy(link, target, (uint64_t)oldSize.QuadPart, local))) {
        countWholeFile(link, entry, entry.size);
        return ended(link) ? ChunkedStopped : ChunkedNotUsed;
    }
    ChunkPlan plan = planChunks(local, list);
    uint64_t fetchBytes = listBytes + plan.fetchBytes;
    if (!chunksCostLess(plan, listBytes, wholeDownloadBytes(entry))) {
        // Little or nothing in common, or too many requests: the whole file
        // costs no more.
        countWholeFile(link, entry, entry.size);
        return ChunkedNotUsed;
    }
    countFileAs(link, entry.size, fetchBytes);
    *countedAs = fetchBytes;

    FileHandle built;
    built.handle = CreateFileW(partial, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    AssemblyResult result = AssemblyFailed;
    unsigned char md5[16];
    unsigned char sha256[32] = {};
    if (built.handle != INVALID_HANDLE_VALUE) {
        AssemblyJob job = {&list, &plan, old.handle, built.handle, fetchPackRange, link,
                           runToken(*link->run)};
        result = assembleChunks(job, md5, entry.sha256[0] ? sha256 : nullptr);
    }
    if (result == AssemblyDone && builtWhole(built.handle, entry, md5, sha256)) {
        *counted = fetchBytes;
        return ChunkedBuilt;
    }
    LARGE_INTEGER written = {};
    GetFileSizeEx(built.handle, &written);
    built.close();
    bool stopped = result == AssemblyStopped || ended(link);
    bool keep = stopped && entry.size - (uint64_t)written.QuadPart <= fetchBytes;
    if (!keep) {
        DeleteFileW(partial);
    }
    countWholeFile(link, entry, fetchBytes);
    return stopped ? ChunkedStopped : ChunkedNotUsed;
}

ChunkedOutcome updateByChunks(ChunkedLink* link, const ManifestEntry& entry,
                              const wchar_t* target, const wchar_t* partial, uint64_t* counted) {
    uint64_t countedAs = entry.size;
    try {
        return buildByChunks(link, entry, target, partial, counted, &countedAs);
    } catch (const std::bad_alloc&) {
        // The list, the plan and their maps take memory by the server's
        // counts: when it runs out, the whole download still works.
        DeleteFileW(partial);
        countWholeFile(link, entry, countedAs);
        *counted = entry.size;
        return ended(link) ? ChunkedStopped : ChunkedNotUsed;
    }
}
