/*
 * Turns the length of a partial file into a matching pair of positions, one in the raw file and
 * one in its compressed object. The table is fetched and parsed before the disk is touched, so a
 * failed request leaves the partial file whole.
 */
#include "update/CompressedResume.h"

#include <windows.h>
#include <stdlib.h>

#include <vector>

#include "net/Http.h"
#include "net/Sinks.h"
#include "protocol/SeekTable.h"
#include "update/Manifest.h"
#include "update/RunContext.h"

// The table as the object's last bytes, asked for by their range.
static bool fetchSeekTable(const RunContext& run, const wchar_t* zstdUrl,
                           const ManifestEntry& entry, std::vector<SeekFrame>* frames) {
    uint64_t tableBytes = seekTableBytes(seekFrameCount(entry.size));
    // Keeps the subtraction in the range's start from wrapping below zero.
    if (tableBytes > entry.zstdSize) {
        return false;
    }
    TransferBuffer body = {};
    int status = 0;
    int received = httpGetRange(run.session, runToken(run), zstdUrl, entry.zstdSize - tableBytes,
                                entry.zstdSize - 1, &status, memorySink, &body);
    // A server that ignores the range answers 200 with the whole object, so status and exact
    // length are checked before parsing.
    bool parsed = received == 1 && status == 206 && body.size == tableBytes &&
                  parseSeekTable(body.data, (size_t)body.size, entry.size, entry.zstdSize,
                                 *frames);
    free(body.data);
    return parsed;
}

static bool cutFileAt(const wchar_t* path, uint64_t size) {
    // Share mode 0 makes this fail while another handle has the file open.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)size;
    bool cut = SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return cut;
}

bool compressedResumePoint(const RunContext& run, const wchar_t* zstdUrl,
                           const ManifestEntry& entry, const wchar_t* partial, uint64_t* rawDone,
                           uint64_t* compressedAt) {
    std::vector<SeekFrame> frames;
    if (!fetchSeekTable(run, zstdUrl, entry, &frames)) {
        return false;
    }
    uint64_t rawStart = 0;
    uint64_t compressedStart = 0;
    seekResumePoint(frames, *rawDone, &rawStart, &compressedStart);
    // The cut comes before either output is set, so a failure leaves both as they were. With 700
    // bytes held and a frame starting at 500, the file shrinks to 500; at exactly 500 it is not
    // opened.
    if (rawStart > *rawDone || (rawStart < *rawDone && !cutFileAt(partial, rawStart))) {
        return false;
    }
    *rawDone = rawStart;
    *compressedAt = compressedStart;
    return true;
}
