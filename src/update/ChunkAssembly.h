// Writes a new file from its chunk list into an open file, front to back:
// chunks the old file holds are copied from it, the others arrive from
// pack ranges through a caller's fetch, and each fetched chunk's SHA-256 is
// checked before it is written (on its decompressed bytes when the pack
// holds it compressed). The MD5 of the bytes written is taken on
// the way, so the file is not read again to verify it.
#pragma once

#include <windows.h>

#include <string>

#include "net/Http.h"
#include "protocol/ChunkList.h"
#include "update/ChunkPlan.h"

// Streams the range's bytes, in order, into the sink (httpGet's contract);
// true when all of them came. The assembly neither knows nor cares how.
typedef bool (*RangeFetch)(const PackRange& range, const std::string& packName,
                           TransferSink sink, void* sinkContext, void* context);

enum AssemblyResult { AssemblyDone, AssemblyFailed, AssemblyStopped };

struct AssemblyJob {
    const ChunkList* list;
    const ChunkPlan* plan;
    // Read only. The caller keeps others from writing to it from before it
    // was cut until the assembly ends, so the chunks read are the bytes
    // whose SHA-256 the plan matched.
    HANDLE oldFile;
    // Opened for reading and writing, not shared; written from offset 0
    // and read back where a chunk repeats.
    HANDLE newFile;
    RangeFetch fetch;
    void* fetchContext;
    // The run's token: copies and fetches end once it is cancelled.
    const CancelToken* cancel;
};

// The fetch counts the bytes it receives where its caller wants them. On
// AssemblyDone, md5 (16 bytes) holds the digest of the
// whole new file, and sha256 (32 bytes) its SHA-256 when given, taken on
// the same hashing thread; AssemblyFailed covers a fetch or a write that
// failed and a chunk of the wrong content or that does not decompress,
// AssemblyStopped a cancelled token.
AssemblyResult assembleChunks(const AssemblyJob& job, unsigned char* md5,
                              unsigned char* sha256 = nullptr);
