// The chunk plan, on an old file and a new list made from the input: the
// old chunks it uses lie inside the old file, each range it fetches holds
// its chunks in the order the new file needs them, every write lands
// inside the new file, and the file it rebuilds is the new one byte for
// byte. A chunk's bytes follow from its digest and size; the digest here
// is one byte of content id. The last pack holds its chunks "compressed":
// stored in about half their size, each stored byte its id, which gives
// back the chunk's bytes.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "update/ChunkPlan.h"

namespace {

const uint32_t packCount = 3;
const uint32_t compressedPack = packCount - 1;

unsigned char contentByte(unsigned char id, uint32_t size, uint64_t at) {
    return (unsigned char)(id * 131 + size * 7 + at * 29 + (at >> 8));
}

void append(std::vector<unsigned char>& bytes, unsigned char id, uint32_t size) {
    for (uint32_t i = 0; i < size; i++) {
        bytes.push_back(contentByte(id, size, i));
    }
}

struct Case {
    std::vector<LocalChunk> local;
    std::vector<unsigned char> old;
    ChunkList list;
    std::vector<unsigned char> wanted;
    // What each pack holds where the list places chunks.
    std::map<uint64_t, unsigned char> packs[packCount];
};

ListedChunk listed(unsigned char id, uint32_t size, uint32_t pack, uint64_t offset) {
    ListedChunk chunk;
    memset(chunk.sha256, 0, 32);
    chunk.sha256[0] = id;
    chunk.size = size;
    chunk.pack = pack;
    chunk.packOffset = offset;
    chunk.stored = pack == compressedPack ? size / 2 + 1 : size;
    return chunk;
}

// Small chunks of a few ids, so that old and new share some; packs laid
// out with gaps around the range joining distance, and listed in an order
// of the input's choosing (back and forth in a pack).
Case caseOf(FuzzInput& input) {
    Case c;
    uint32_t localCount = takeByte(input) % 24;
    for (uint32_t i = 0; i < localCount; i++) {
        LocalChunk chunk;
        memset(chunk.sha256, 0, 32);
        chunk.sha256[0] = (unsigned char)(takeByte(input) % 16);
        chunk.size = takeByte(input) % 64 + 1;
        chunk.offset = c.old.size();
        append(c.old, chunk.sha256[0], chunk.size);
        c.local.push_back(chunk);
    }
    uint32_t listCount = takeByte(input) % 32;
    uint64_t packEnd[packCount] = {0, 0, 0};
    std::vector<std::pair<uint32_t, ListedChunk>> placed;
    for (uint32_t i = 0; i < listCount; i++) {
        unsigned char id = (unsigned char)(takeByte(input) % 16);
        uint32_t size = takeByte(input) % 64 + 1;
        uint32_t pack = takeByte(input) % packCount;
        uint64_t gap = (uint64_t)takeByte(input) * 1024;
        uint32_t order = takeByte(input);
        // Now and then a chunk listed again at the place it has already.
        if (order >= 224 && !placed.empty()) {
            ListedChunk again = placed[order % placed.size()].second;
            placed.push_back({order, again});
            continue;
        }
        ListedChunk chunk = listed(id, size, pack, packEnd[pack] + gap);
        packEnd[pack] = chunk.packOffset + chunk.stored;
        placed.push_back({order, chunk});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const std::pair<uint32_t, ListedChunk>& a,
                        const std::pair<uint32_t, ListedChunk>& b) { return a.first < b.first; });
    c.list.packs = {"a", "b", "c"};
    for (const auto& entry : placed) {
        const ListedChunk& chunk = entry.second;
        c.list.chunks.push_back(chunk);
        c.list.fileSize += chunk.size;
        append(c.wanted, chunk.sha256[0], chunk.size);
        for (uint32_t i = 0; i < chunk.stored; i++) {
            c.packs[chunk.pack][chunk.packOffset + i] =
                chunk.stored < chunk.size ? chunk.sha256[0]
                                          : contentByte(chunk.sha256[0], chunk.size, i);
        }
    }
    return c;
}

// The bytes a Range request returns; the gaps between chunks read as 0xEE.
std::vector<unsigned char> fetch(const Case& c, const PackRange& range) {
    std::vector<unsigned char> bytes(range.length, 0xEE);
    for (uint64_t i = 0; i < range.length; i++) {
        auto at = c.packs[range.pack].find(range.first + i);
        if (at != c.packs[range.pack].end()) {
            bytes[i] = at->second;
        }
    }
    return bytes;
}

// A fetched chunk's bytes from its stored ones: the same, or for a
// compressed one its content, once every stored byte names its id.
const unsigned char* fetchedChunk(const ListedChunk& chunk, const unsigned char* stored,
                                  std::vector<unsigned char>& made) {
    if (chunk.stored == chunk.size) {
        return stored;
    }
    FUZZ_CHECK(std::all_of(stored, stored + chunk.stored,
                           [&](unsigned char b) { return b == chunk.sha256[0]; }));
    made.clear();
    append(made, chunk.sha256[0], chunk.size);
    return made.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    Case c = caseOf(input);
    ChunkPlan plan = planChunks(c.local, c.list);
    FUZZ_CHECK(plan.sources.size() == c.list.chunks.size());

    std::vector<unsigned char> rebuilt(c.list.fileSize, 0x11);
    std::vector<bool> written(c.list.fileSize, false);
    uint64_t fetchBytes = 0;
    uint64_t localBytes = 0;
    size_t range = 0;
    uint32_t inRange = 0;
    std::vector<unsigned char> fetched;
    std::vector<unsigned char> decompressed;
    uint64_t at = 0;
    for (size_t i = 0; i < c.list.chunks.size(); i++) {
        const ListedChunk& chunk = c.list.chunks[i];
        const ChunkSource& source = plan.sources[i];
        FUZZ_CHECK(at + chunk.size <= c.list.fileSize);
        const unsigned char* from = nullptr;
        if (source.kind == FromOld) {
            FUZZ_CHECK(source.offset <= c.old.size() && chunk.size <= c.old.size() - source.offset);
            from = c.old.data() + source.offset;
            localBytes += chunk.size;
        } else if (source.kind == FromEarlier) {
            FUZZ_CHECK(source.offset + chunk.size <= at);
            FUZZ_CHECK(std::all_of(written.begin() + source.offset,
                                   written.begin() + source.offset + chunk.size,
                                   [](bool w) { return w; }));
            from = rebuilt.data() + source.offset;
        } else {
            // The next fetched chunk lies in the current range, or opens
            // the next one.
            if (inRange == 0) {
                FUZZ_CHECK(range < plan.ranges.size());
                fetched = fetch(c, plan.ranges[range]);
                fetchBytes += plan.ranges[range].length;
            }
            const PackRange& r = plan.ranges[range];
            FUZZ_CHECK(chunk.pack == r.pack && chunk.packOffset >= r.first &&
                       chunk.packOffset - r.first + chunk.stored <= r.length);
            from = fetchedChunk(chunk, fetched.data() + (chunk.packOffset - r.first),
                                decompressed);
            if (++inRange == r.chunks) {
                range++;
                inRange = 0;
            }
        }
        memcpy(rebuilt.data() + at, from, chunk.size);
        std::fill(written.begin() + at, written.begin() + at + chunk.size, true);
        at += chunk.size;
    }
    FUZZ_CHECK(range == plan.ranges.size() && inRange == 0);
    FUZZ_CHECK(rebuilt == c.wanted);
    FUZZ_CHECK(plan.fetchBytes == fetchBytes && plan.localBytes == localBytes);
    return 0;
}
