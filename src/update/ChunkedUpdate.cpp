#include "update/ChunkedUpdate.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/Sinks.h"
#include "net/TextHelpers.h"
#include "update/ChunkAssembly.h"
#include "update/ChunkList.h"
#include "update/DiskSpace.h"
#include "update/LocalChunks.h"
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

// "chunks/lists/<md5>.bin" with the digest in lower case; false for a
// digest that is not 32 hexadecimal digits.
bool listUrl(const char* md5, wchar_t* url) {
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
    formatWide(url, 2400, L"%lschunks/lists/%ls.bin", launcher.baseUrl, digest);
    return md5[32] == 0;
}

// The list's body, counted in the bars as it arrives.
int countedMemorySink(const unsigned char* bytes, uint32_t count, void* buffer) {
    countReceived(count);
    return memorySink(bytes, count, buffer);
}

// The list of the file whose MD5 is `md5`, which must be `size` bytes.
bool fetchList(const char* md5, uint64_t size, ChunkList& list, uint64_t* listBytes) {
    wchar_t url[2400];
    if (!listUrl(md5, url)) {
        return false;
    }
    TransferBuffer body = {};
    int status = 0;
    bool fetched = httpGet(url, 0, &status, countedMemorySink, &body) && status == 200;
    bool parsed = fetched && parseChunkList(body.data, (size_t)body.size, list) &&
                  list.fileSize == size;
    *listBytes += body.size;
    free(body.data);
    return parsed;
}

// The old copy's chunks from its own list, when the state cache vouches for
// its digest: nothing of it is read or hashed here. Should the copy not hold
// what the cache says, the new file's MD5 differs and the file is
// downloaded whole, as for any other failure.
bool listedLocalChunks(const ManifestEntry& entry, HANDLE old, uint64_t oldSize,
                       std::vector<LocalChunk>& local, uint64_t* listBytes) {
    FILETIME written;
    if (stateCacheIsEmpty() || !GetFileTime(old, nullptr, nullptr, &written)) {
        return false;
    }
    uint64_t time = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
    const char* md5 = lookupStateCache(oldSize, time, entry.path.c_str());
    ChunkList list;
    if (!md5 || !fetchList(md5, oldSize, list, listBytes)) {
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

bool fetchPackRange(const PackRange& range, const std::string& packName, TransferSink sink,
                    void* sinkContext, void* context) {
    wchar_t* name = utf8ToWide(packName.c_str());
    wchar_t url[2400];
    formatWide(url, 2400, L"%lschunks/packs/%ls.pack", launcher.baseUrl, name);
    free(name);
    int status = 0;
    return httpGetRange(url, range.first, range.first + range.length - 1, &status, sink,
                        sinkContext) &&
           status == 206;
}

// The bars count `counted` bytes for this file from now on, instead of
// what they counted so far (`before`); the file's bytes done stay.
void countFileAs(uint64_t before, uint64_t counted) {
    StateLockHold hold;
    launcher.totalBytesTotal = launcher.totalBytesTotal - before + counted;
    launcher.fileBytesTotal = counted;
}

// Back to the whole file's size and nothing of it done.
void countWholeFile(const ManifestEntry& entry, uint64_t before) {
    countFileAs(before, entry.size);
    StateLockHold hold;
    launcher.totalBytesDone -= launcher.fileBytesDone;
    launcher.fileBytesDone = 0;
}

bool digestMatches(const unsigned char* md5, const char* expected) {
    char text[33];
    for (int i = 0; i < 16; i++) {
        formatNarrow(text + 2 * i, "%02x", md5[i]);
    }
    return equalsIgnoreCaseAscii(text, expected);
}

// The new file flushed to disk with the listed size and digest.
bool builtWhole(HANDLE file, const ManifestEntry& entry, const unsigned char* md5) {
    LARGE_INTEGER size;
    return FlushFileBuffers(file) && GetFileSizeEx(file, &size) &&
           (uint64_t)size.QuadPart == entry.size && digestMatches(md5, entry.md5);
}

}  // namespace

bool chunkedUpdateApplies(const ManifestEntry& entry, const wchar_t* target,
                          const wchar_t* partial) {
    uint64_t size;
    return entry.size >= chunkedFileMinSize && fileSize(target, &size) &&
           GetFileAttributesW(partial) == INVALID_FILE_ATTRIBUTES;
}

ChunkedOutcome updateByChunks(const ManifestEntry& entry, const wchar_t* target,
                              const wchar_t* partial, uint64_t laterBytes, uint64_t* counted) {
    *counted = entry.size;
    wchar_t message[600];
    ChunkList list;
    uint64_t listBytes = 0;
    // The whole download's own checks report a drive without room.
    if (!driveHasRoom(entry.size, laterBytes, message) ||
        !fetchList(entry.md5, entry.size, list, &listBytes)) {
        countWholeFile(entry, entry.size);
        return isStopRequested() ? ChunkedStopped : ChunkedNotUsed;
    }

    // Nobody writes to the old copy until the new file is built: the
    // chunks copied from it are the bytes whose digests were matched.
    FileHandle old;
    old.handle = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER oldSize;
    std::vector<LocalChunk> local;
    if (old.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(old.handle, &oldSize) ||
        (!listedLocalChunks(entry, old.handle, (uint64_t)oldSize.QuadPart, local, &listBytes) &&
         !cutLocalFile(target, (uint64_t)oldSize.QuadPart, local))) {
        countWholeFile(entry, entry.size);
        return isStopRequested() ? ChunkedStopped : ChunkedNotUsed;
    }
    ChunkPlan plan = planChunks(local, list);
    uint64_t fetchBytes = listBytes + plan.fetchBytes;
    if (fetchBytes >= entry.size) {
        // Little or nothing in common: the whole file costs no more.
        countWholeFile(entry, entry.size);
        return ChunkedNotUsed;
    }
    countFileAs(entry.size, fetchBytes);

    FileHandle built;
    built.handle = CreateFileW(partial, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    AssemblyResult result = AssemblyFailed;
    unsigned char md5[16];
    if (built.handle != INVALID_HANDLE_VALUE) {
        AssemblyJob job = {&list, &plan, old.handle, built.handle, fetchPackRange, nullptr};
        result = assembleChunks(job, md5);
    }
    if (result == AssemblyDone && builtWhole(built.handle, entry, md5)) {
        *counted = fetchBytes;
        return ChunkedBuilt;
    }
    LARGE_INTEGER written = {};
    GetFileSizeEx(built.handle, &written);
    built.close();
    bool keep = result == AssemblyStopped && entry.size - (uint64_t)written.QuadPart <= fetchBytes;
    if (!keep) {
        DeleteFileW(partial);
    }
    countWholeFile(entry, fetchBytes);
    return result == AssemblyStopped ? ChunkedStopped : ChunkedNotUsed;
}
