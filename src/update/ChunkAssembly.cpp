#include "update/ChunkAssembly.h"

#include <string.h>

#include <vector>

#include "net/BcryptHash.h"
#include "protocol/Chunker.h"
#include "update/ChunkDecompress.h"
#include "update/HashedWriter.h"

namespace {

struct Assembly {
    Assembly(const AssemblyJob& job, bool withSha256)
        : job(&job), out(job.newFile, writerBlockBytes, writerFlushStep, withSha256) {}
    const AssemblyJob* job;
    HashedWriter out;
    size_t nextChunk = 0;  // the first chunk of the list not yet written
    // The range being received: how many of its bytes came, which chunk
    // of the list they fill now, and that chunk's bytes so far.
    const PackRange* range = nullptr;
    uint64_t received = 0;
    uint32_t rangeChunksDone = 0;
    size_t fetching = 0;
    std::vector<unsigned char> chunk;  // its stored bytes
    uint32_t chunkFilled = 0;
    // Compressed chunks, decompressed here.
    ChunkDecoder decoder;
    std::vector<unsigned char> raw;
};

// Writes the chunks before `end` that need no fetch. Neighbours in the old
// file go in one copy.
bool writeLocalChunks(Assembly& a, size_t end) {
    const std::vector<ListedChunk>& chunks = a.job->list->chunks;
    const std::vector<ChunkSource>& sources = a.job->plan->sources;
    while (a.nextChunk < end) {
        const ChunkSource& source = sources[a.nextChunk];
        uint64_t size = chunks[a.nextChunk].size;
        size_t next = a.nextChunk + 1;
        if (source.kind == FromOld) {
            while (next < end && sources[next].kind == FromOld &&
                   sources[next].offset == source.offset + size) {
                size += chunks[next].size;
                next++;
            }
        }
        bool copied;
        if (source.kind == FromOld) {
            copied = writerCopy(a.out, a.job->oldFile, source.offset, size, a.job->cancel);
        } else if (source.kind == FromEarlier) {
            // The first copy may still sit in the write buffer.
            copied = writerFlush(a.out) &&
                     writerCopy(a.out, a.job->newFile, source.offset, size, a.job->cancel);
        } else {
            copied = false;  // a fetched chunk is written as it arrives
        }
        if (!copied) {
            return false;
        }
        a.nextChunk = next;
    }
    return true;
}

size_t nextFetched(const Assembly& a, size_t from) {
    const std::vector<ChunkSource>& sources = a.job->plan->sources;
    while (from < sources.size() && sources[from].kind != FromFetch) {
        from++;
    }
    return from;
}

// The chunk's own bytes from its stored ones in a.chunk, or null when they
// do not decompress to exactly its size.
const unsigned char* chunkBytes(Assembly& a, const ListedChunk& listed) {
    if (listed.stored == listed.size) {
        return a.chunk.data();
    }
    a.raw.resize(chunkMaxSize);
    bool made = listed.size <= a.raw.size() &&
                decompressChunk(a.decoder, a.chunk.data(), listed.stored, a.raw.data(),
                                listed.size);
    return made ? a.raw.data() : nullptr;
}

// A fetched chunk complete in a.chunk: checked, then written after the
// local chunks before it.
bool takeFetchedChunk(Assembly& a) {
    const ListedChunk& listed = a.job->list->chunks[a.fetching];
    const unsigned char* bytes = chunkBytes(a, listed);
    unsigned char sha256[32];
    if (!bytes || !sha256Of(bytes, listed.size, sha256) ||
        memcmp(sha256, listed.sha256, 32) != 0) {
        return false;
    }
    if (!writeLocalChunks(a, a.fetching) || !writerAppend(a.out, bytes, listed.size)) {
        return false;
    }
    a.nextChunk = a.fetching + 1;
    a.chunkFilled = 0;
    a.rangeChunksDone++;
    a.fetching = nextFetched(a, a.fetching + 1);
    return true;
}

int rangeSink(const unsigned char* bytes, uint32_t count, void* context) {
    Assembly& a = *(Assembly*)context;
    while (count > 0) {
        if (a.rangeChunksDone == a.range->chunks) {
            return 0;  // more than the range holds
        }
        const ListedChunk& listed = a.job->list->chunks[a.fetching];
        uint64_t chunkStart = listed.packOffset - a.range->first;
        uint64_t part;
        if (a.received < chunkStart) {
            // Bytes between two wanted chunks: dropped.
            part = chunkStart - a.received;
            part = part < count ? part : count;
        } else {
            part = listed.stored - a.chunkFilled;
            part = part < count ? part : count;
            memcpy(a.chunk.data() + a.chunkFilled, bytes, (size_t)part);
            a.chunkFilled += (uint32_t)part;
        }
        a.received += part;
        bytes += part;
        count -= (uint32_t)part;
        if (a.chunkFilled == listed.stored && !takeFetchedChunk(a)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

AssemblyResult assembleChunks(const AssemblyJob& job, unsigned char* md5,
                              unsigned char* sha256) {
    Assembly a(job, sha256 != nullptr);
    a.chunk.resize(chunkMaxSize);
    a.fetching = nextFetched(a, 0);
    const std::vector<PackRange>& ranges = job.plan->ranges;
    for (const PackRange& range : ranges) {
        a.range = &range;
        a.received = 0;
        a.rangeChunksDone = 0;
        a.chunkFilled = 0;
        if (range.pack >= job.list->packs.size() ||
            !job.fetch(range, job.list->packs[range.pack], rangeSink, &a, job.fetchContext) ||
            a.rangeChunksDone != range.chunks || a.received != range.length) {
            return runCancelled(job.cancel) ? AssemblyStopped : AssemblyFailed;
        }
    }
    if (!writeLocalChunks(a, job.list->chunks.size()) || !writerFinish(a.out, md5, sha256)) {
        return runCancelled(job.cancel) ? AssemblyStopped : AssemblyFailed;
    }
    return AssemblyDone;
}
