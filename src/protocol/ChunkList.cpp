/*
 * Turns a chunk list into its binary form and back, for the plain and the compressed list alike.
 * The public functions choose a ListFormat and the `cut` flag; formatList and parseList do the
 * shared work. Writing checks each chunk and gathers neighbours into runs. Reading takes fields
 * through one ListReader, first the head, then runs until the announced count is reached. Both
 * directions hold the chunk sizes against the file size, and a false result can leave the output
 * partly filled.
 */
#include "protocol/ChunkList.h"

#include <string.h>

#include "protocol/Chunker.h"

namespace {

const size_t magicBytes = 4;

// What tells the two lists apart: the magic and whether each chunk's
// record carries its stored size.
struct ListFormat {
    const char* magic;
    bool hasStored;
    // Bytes of one chunk's record; it must match what formatList appends and parseRun takes, since
    // parseHead and listBytesLimit calculate with it.
    size_t recordBytes;
};

const ListFormat plainList = {"VCL1", false, 32 + 4};
const ListFormat compressedList = {"VCL2", true, 32 + 4 + 4};

// A cursor over the caller's buffer: `at` and `left` move together in take, and nothing is copied,
// so the buffer must outlive the reader.
struct ListReader {
    const unsigned char* at;
    size_t left;
};

}  // namespace

bool isPackName(const std::string& name) {
    if (name.empty() || name.size() > 255) {
        return false;
    }
    for (char c : name) {
        // Ranges are compared by hand, so the locale has no say. Dots and slashes fail, which
        // keeps a name to a single path component.
        bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

static void putU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        // Lowest byte first whatever the platform's byte order: 0x01020304 becomes 04 03 02 01.
        bytes += (char)(value >> (8 * i));
    }
}

static void putU64(std::string& bytes, uint64_t value) {
    putU32(bytes, (uint32_t)value);
    putU32(bytes, (uint32_t)(value >> 32));
}

static bool take(ListReader& reader, size_t count, const unsigned char*& bytes) {
    // Checked before anything moves, so a short buffer leaves the reader where it was.
    if (reader.left < count) {
        return false;
    }
    bytes = reader.at;
    reader.at += count;
    reader.left -= count;
    return true;
}

static bool takeU32(ListReader& reader, uint32_t& value) {
    const unsigned char* bytes;
    if (!take(reader, 4, bytes)) {
        return false;
    }
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
            (uint32_t)bytes[3] << 24;
    return true;
}

static bool takeU64(ListReader& reader, uint64_t& value) {
    uint32_t low, high;
    if (!takeU32(reader, low) || !takeU32(reader, high)) {
        return false;
    }
    value = (uint64_t)high << 32 | low;
    return true;
}

static bool isChunkSize(uint32_t size) {
    return size >= 1 && size <= chunkMaxSize;
}

// A chunk's bytes in its pack.
static uint32_t packBytes(const ListedChunk& chunk, const ListFormat& format) {
    return format.hasStored ? chunk.stored : chunk.size;
}

// Whether `next` lies right after `previous` in the same pack.
static bool continuesRun(const ListedChunk& previous, const ListedChunk& next,
                         const ListFormat& format) {
    return next.pack == previous.pack &&
           next.packOffset == previous.packOffset + packBytes(previous, format);
}

static bool isStoredSize(const ListedChunk& chunk, const ListFormat& format) {
    // A plain list passes whatever `stored` holds, because packBytes does not use it there.
    return !format.hasStored || (chunk.stored >= 1 && chunk.stored <= chunk.size);
}

static bool formatList(const ChunkList& list, std::string& bytes, const ListFormat& format) {
    bytes.clear();
    // These bounds make the u32 casts of both counts lossless. Packs and chunks must be empty
    // together, so an empty list is just the 20 bytes of the head, with file size 0.
    if (list.chunks.size() > UINT32_MAX || list.packs.size() > list.chunks.size() ||
        list.packs.empty() != list.chunks.empty()) {
        return false;
    }
    bytes.append(format.magic, magicBytes);
    putU64(bytes, list.fileSize);
    putU32(bytes, (uint32_t)list.chunks.size());
    putU32(bytes, (uint32_t)list.packs.size());
    for (const std::string& name : list.packs) {
        if (!isPackName(name)) {
            return false;
        }
        // isPackName capped the length at 255, so it fits the single length byte.
        bytes += (char)name.size();
        bytes += name;
    }
    uint64_t total = 0;
    size_t runStart = 0;
    for (size_t i = 0; i < list.chunks.size(); i++) {
        const ListedChunk& chunk = list.chunks[i];
        // Runs before this chunk's end is calculated: continuesRun adds the stored bytes to the
        // offset and relies on that sum not wrapping.
        if (!isChunkSize(chunk.size) || !isStoredSize(chunk, format) ||
            chunk.pack >= list.packs.size() ||
            chunk.packOffset > UINT64_MAX - packBytes(chunk, format)) {
            return false;
        }
        total += chunk.size;
        bool last = i + 1 == list.chunks.size();
        // A run is written only once its end is known, because its count precedes its records.
        // With chunks of 100, 50 and 70 bytes at offsets 0, 100 and 500 of one pack, the first
        // continues, the second closes a run of 2, and the third forms a run of 1.
        if (!last && continuesRun(chunk, list.chunks[i + 1], format)) {
            continue;
        }
        putU32(bytes, list.chunks[runStart].pack);
        putU64(bytes, list.chunks[runStart].packOffset);
        putU32(bytes, (uint32_t)(i + 1 - runStart));
        for (size_t k = runStart; k <= i; k++) {
            bytes.append((const char*)list.chunks[k].sha256, 32);
            putU32(bytes, list.chunks[k].size);
            if (format.hasStored) {
                putU32(bytes, list.chunks[k].stored);
            }
        }
        runStart = i + 1;
    }
    return total == list.fileSize && bytes.size() <= chunkListMaxBytes;
}

bool formatChunkList(const ChunkList& list, std::string& bytes) {
    return formatList(list, bytes, plainList);
}

bool formatCompressedChunkList(const ChunkList& list, std::string& bytes) {
    return formatList(list, bytes, compressedList);
}

// Whether a chunk of `size` bytes may stand at `index` of `count`: any size
// the format holds, or with `cut` what the chunker gives.
static bool chunkFits(uint32_t size, uint32_t index, uint32_t count, bool cut) {
    // With `cut`, a chunk of 100 bytes passes only as the last one. The upper bound holds in
    // either mode.
    return isChunkSize(size) && (!cut || size >= chunkMinSize || index + 1 == count);
}

static bool parseRun(ListReader& reader, ChunkList& list, uint32_t chunkCount, bool cut,
                     const ListFormat& format, uint64_t& total) {
    uint32_t pack, runCount;
    uint64_t offset;
    if (!takeU32(reader, pack) || !takeU64(reader, offset) || !takeU32(reader, runCount)) {
        return false;
    }
    // The subtraction cannot wrap, as parseList calls this only while chunks are still due.
    // Refusing longer runs keeps the list from growing past the announced count, and an empty run
    // would add nothing.
    if (pack >= list.packs.size() || runCount == 0 ||
        runCount > chunkCount - list.chunks.size()) {
        return false;
    }
    for (uint32_t k = 0; k < runCount; k++) {
        ListedChunk chunk;
        const unsigned char* digest;
        // Sizes are at most 2^18 and counts 2^32: the sums stay far from
        // overflow, the offset alone may not.
        if (!take(reader, 32, digest) || !takeU32(reader, chunk.size) ||
            !chunkFits(chunk.size, (uint32_t)list.chunks.size(), chunkCount, cut)) {
            return false;
        }
        // A plain record has no stored size, so the chunk's own size stands in; the checks and the
        // offset step below then serve both formats.
        chunk.stored = chunk.size;
        if (format.hasStored && !takeU32(reader, chunk.stored)) {
            return false;
        }
        // The offset is tested before it advances, so the end of each chunk in its pack fits 64
        // bits.
        if (!isStoredSize(chunk, format) || offset > UINT64_MAX - chunk.stored) {
            return false;
        }
        memcpy(chunk.sha256, digest, 32);
        chunk.pack = pack;
        chunk.packOffset = offset;
        offset += chunk.stored;
        total += chunk.size;
        list.chunks.push_back(chunk);
    }
    return true;
}

// The header and the pack names. A whole list must hold a record for every
// chunk after them; with `cut` no more chunks than the chunker gives.
static bool parseHead(ListReader& reader, uint64_t& fileSize, uint32_t& chunkCount,
                      std::vector<std::string>& packs, bool whole, bool cut,
                      const ListFormat& format) {
    const unsigned char* head;
    uint32_t packCount;
    if (!take(reader, magicBytes, head) || memcmp(head, format.magic, magicBytes) != 0 ||
        !takeU64(reader, fileSize) || !takeU32(reader, chunkCount) ||
        !takeU32(reader, packCount)) {
        return false;
    }
    // The division gives the most records the remaining bytes could hold: 100 bytes have room for
    // 2 plain records of 36, so a count of 3 fails here. This ties the count to real input before
    // parseList reserves memory for it.
    if (packCount > chunkCount || (packCount == 0) != (chunkCount == 0) ||
        (whole && reader.left / format.recordBytes < chunkCount) ||
        (cut && chunkCount > chunkCountLimit(fileSize))) {
        return false;
    }
    for (uint32_t i = 0; i < packCount; i++) {
        const unsigned char* length;
        const unsigned char* name;
        // A length of 0 passes take and is refused by isPackName below.
        if (!take(reader, 1, length) || !take(reader, *length, name)) {
            return false;
        }
        packs.push_back(std::string((const char*)name, *length));
        if (!isPackName(packs.back())) {
            return false;
        }
    }
    return true;
}

static bool parseList(const unsigned char* bytes, size_t count, ChunkList& list, bool cut,
                      const ListFormat& format) {
    list = ChunkList();
    if (count > chunkListMaxBytes) {
        return false;
    }
    ListReader reader = {bytes, count};
    uint32_t chunkCount;
    if (!parseHead(reader, list.fileSize, chunkCount, list.packs, true, cut, format)) {
        return false;
    }
    list.chunks.reserve(chunkCount);
    uint64_t total = 0;
    // Ends because a successful parseRun adds at least one chunk and never more than are due.
    while (list.chunks.size() < chunkCount) {
        if (!parseRun(reader, list, chunkCount, cut, format, total)) {
            return false;
        }
    }
    // Trailing bytes are refused as well as a wrong sum; with no chunks the sum is 0, so the file
    // size must be 0 too.
    return reader.left == 0 && total == list.fileSize;
}

bool parseChunkList(const unsigned char* bytes, size_t count, ChunkList& list) {
    return parseList(bytes, count, list, false, plainList);
}

bool parseCutChunkList(const unsigned char* bytes, size_t count, ChunkList& list) {
    return parseList(bytes, count, list, true, plainList);
}

bool parseCompressedChunkList(const unsigned char* bytes, size_t count, ChunkList& list) {
    return parseList(bytes, count, list, false, compressedList);
}

bool parseCutCompressedChunkList(const unsigned char* bytes, size_t count, ChunkList& list) {
    return parseList(bytes, count, list, true, compressedList);
}

uint64_t chunkCountLimit(uint64_t fileSize) {
    // For 40000 bytes this gives 40000 / 16384 + 1 = 3: two chunks of the minimum size and a
    // shorter last one.
    return fileSize / chunkMinSize + 1;
}

static uint64_t listBytesLimit(uint64_t fileSize, const ListFormat& format) {
    // Worst case for one chunk: a name length byte, 255 name bytes, a 16-byte run header and the
    // record, 308 bytes in a plain list.
    const uint64_t perChunk = 1 + 255 + 16 + format.recordBytes;
    uint64_t chunks = chunkCountLimit(fileSize);
    // Compared by division, so a huge file size cannot overflow the product. A plain list for
    // 40000 bytes stays below the cap and gets 20 + 3 * 308 = 944.
    if (chunks > chunkListMaxBytes / perChunk) {
        return chunkListMaxBytes;
    }
    return magicBytes + 8 + 4 + 4 + chunks * perChunk;
}

uint64_t chunkListBytesLimit(uint64_t fileSize) {
    return listBytesLimit(fileSize, plainList);
}

uint64_t compressedChunkListBytesLimit(uint64_t fileSize) {
    return listBytesLimit(fileSize, compressedList);
}

bool parseChunkListHead(const unsigned char* bytes, size_t count, ChunkListHead& head) {
    head = ChunkListHead();
    ListReader reader = {bytes, count};
    // `whole` is false because the records may not have arrived yet, while the chunker's count
    // limit still applies. A list without chunks has no first run and is refused. The last test
    // lets a caller add the file size to the first offset without wrapping.
    return parseHead(reader, head.fileSize, head.chunkCount, head.packs, false, true,
                     plainList) &&
           head.chunkCount > 0 && takeU32(reader, head.firstPack) &&
           takeU64(reader, head.firstOffset) && takeU32(reader, head.firstCount) &&
           head.firstPack < head.packs.size() && head.firstCount > 0 &&
           head.firstCount <= head.chunkCount && head.firstOffset <= UINT64_MAX - head.fileSize;
}
