#include "update/LocalChunks.h"

#include <windows.h>
#include <process.h>

#include "net/BcryptHash.h"
#include "protocol/Chunker.h"
#include "update/FileAt.h"

namespace {

const DWORD readBlockBytes = 1 << 20;
// A stretch shorter than this is not worth a thread of its own.
const uint64_t minStretchBytes = 16ull << 20;
const size_t notJoined = (size_t)-1;

struct ReadHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~ReadHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// One pass of the chunker over part of the file. It starts fresh at
// `from`, which is only a true cut for the first stretch or where an
// earlier pass ended on one: the pass that stitches stretches together
// runs from a true cut until one of its cuts lands on a start of the next
// stretch's chunks, whose cuts are true from there on, as the chunker's
// state after a cut is the same whatever came before.
struct CutPass {
    const wchar_t* path;
    const CancelToken* cancel = nullptr;
    uint64_t from;
    uint64_t to;
    bool toIsEnd;  // the bytes after the last cut are the last chunk
    const std::vector<LocalChunk>* joinWith = nullptr;
    size_t joinedAt = notJoined;  // index in joinWith
    std::vector<LocalChunk> chunks;
    bool ok = false;
};

bool endChunk(CutPass& pass, BcryptHash& sha, uint64_t start, uint64_t end) {
    LocalChunk chunk;
    chunk.offset = start;
    chunk.size = (uint32_t)(end - start);
    if (!hashFinish(sha, chunk.sha256)) {
        return false;
    }
    pass.chunks.push_back(chunk);
    return true;
}

// Whether a cut at `at` lands on a chunk start of joinWith; `next` walks
// along it as the cuts move forward.
bool joins(CutPass& pass, uint64_t at, size_t& next) {
    if (!pass.joinWith) {
        return false;
    }
    const std::vector<LocalChunk>& other = *pass.joinWith;
    while (next < other.size() && other[next].offset < at) {
        next++;
    }
    if (next < other.size() && other[next].offset == at) {
        pass.joinedAt = next;
        return true;
    }
    return false;
}

bool cutPass(CutPass& pass) {
    ReadHandle file;
    file.handle = CreateFileW(pass.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<unsigned char> block(readBlockBytes);
    Chunker chunker;
    BcryptHash sha;
    bool hashing = false;
    uint64_t chunkStart = pass.from;
    size_t next = 0;
    for (uint64_t at = pass.from; at < pass.to;) {
        if (runCancelled(pass.cancel)) {
            return false;
        }
        DWORD got = pass.to - at < readBlockBytes ? (DWORD)(pass.to - at) : readBlockBytes;
        if (!readFileAt(file.handle, at, block.data(), got)) {
            return false;
        }
        for (size_t used = 0; used < got;) {
            if (!hashing && !hashBegin(sha, HashSha256)) {
                return false;
            }
            hashing = true;
            bool cut;
            size_t taken = findChunkEnd(chunker, block.data() + used, got - used, cut);
            if (!hashAdd(sha, block.data() + used, taken)) {
                return false;
            }
            used += taken;
            if (cut) {
                hashing = false;
                uint64_t end = at + used;
                if (!endChunk(pass, sha, chunkStart, end)) {
                    return false;
                }
                chunkStart = end;
                if (joins(pass, end, next)) {
                    return true;
                }
            }
        }
        at += got;
    }
    return !pass.toIsEnd || !hashing || endChunk(pass, sha, chunkStart, pass.to);
}

unsigned __stdcall cutThread(void* context) {
    CutPass* pass = (CutPass*)context;
    pass->ok = cutPass(*pass);
    return 0;
}

int threadCount(int wanted, uint64_t size) {
    if (wanted <= 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        wanted = (int)info.dwNumberOfProcessors;
    }
    uint64_t most = size / minStretchBytes;
    if (most < (uint64_t)wanted) {
        wanted = (int)most;
    }
    return wanted < 1 ? 1 : wanted > 16 ? 16 : wanted;
}

}  // namespace

bool cutLocalFile(const wchar_t* path, uint64_t size, std::vector<LocalChunk>& chunks,
                  const CancelToken* cancel, int threads) {
    chunks.clear();
    threads = threadCount(threads, size);
    std::vector<CutPass> passes(threads);
    for (int k = 0; k < threads; k++) {
        passes[k].path = path;
        passes[k].cancel = cancel;
        passes[k].from = size / threads * k;
        passes[k].to = k + 1 == threads ? size : size / threads * (k + 1);
        passes[k].toIsEnd = k + 1 == threads;
    }
    // This thread cuts the first stretch, and any whose thread could not
    // be made.
    std::vector<HANDLE> running(threads, nullptr);
    for (int k = 1; k < threads; k++) {
        running[k] = (HANDLE)_beginthreadex(nullptr, 0, cutThread, &passes[k], 0, nullptr);
    }
    for (int k = 0; k < threads; k++) {
        if (!running[k]) {
            cutThread(&passes[k]);
        }
    }
    for (HANDLE thread : running) {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    for (const CutPass& pass : passes) {
        if (!pass.ok) {
            return false;
        }
    }

    chunks.swap(passes[0].chunks);
    for (int k = 1; k < threads; k++) {
        CutPass stitch;
        stitch.path = path;
        stitch.cancel = cancel;
        stitch.from = chunks.empty() ? 0 : chunks.back().offset + chunks.back().size;
        stitch.to = size;
        stitch.toIsEnd = true;
        stitch.joinWith = &passes[k].chunks;
        if (!cutPass(stitch)) {
            return false;
        }
        chunks.insert(chunks.end(), stitch.chunks.begin(), stitch.chunks.end());
        if (stitch.joinedAt == notJoined) {
            // Never in step (a run of bytes that cuts only at the maximum
            // size): the stitch went on to the end.
            return true;
        }
        chunks.insert(chunks.end(), passes[k].chunks.begin() + stitch.joinedAt,
                      passes[k].chunks.end());
    }
    return true;
}
