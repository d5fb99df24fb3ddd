#include "ZstdFrames.h"

#include <zstd.h>

#include <fstream>
#include <memory>
#include <system_error>

#include "protocol/SeekTable.h"

namespace {

struct FreeCCtx {
    void operator()(ZSTD_CCtx* context) const {
        ZSTD_freeCCtx(context);
    }
};

struct FreeDCtx {
    void operator()(ZSTD_DCtx* context) const {
        ZSTD_freeDCtx(context);
    }
};

}  // namespace

static ZSTD_CCtx* threadCompressor() {
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    return context.get();
}

static ZSTD_DCtx* threadDecompressor() {
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
    return context.get();
}

// The most compressed bytes that save 5 % of `size`: 0.95 size, rounded
// down, without floating point or overflow.
static uint64_t mostWorthBytes(uint64_t size) {
    return size - size / 20 - (size % 20 != 0 ? 1 : 0);
}

bool savesEnough(uint64_t compressed, uint64_t size) {
    return compressed <= mostWorthBytes(size);
}

bool compressFrame(const unsigned char* bytes, size_t count, int level, std::string& frame) {
    ZSTD_CCtx* context = threadCompressor();
    if (!context) {
        return false;
    }
    frame.resize(ZSTD_compressBound(count));
    size_t written = ZSTD_compressCCtx(context, &frame[0], frame.size(), bytes, count, level);
    if (ZSTD_isError(written)) {
        return false;
    }
    frame.resize(written);
    return true;
}

bool decompressFrame(const unsigned char* frame, size_t count, size_t size,
                     std::vector<unsigned char>& out) {
    ZSTD_DCtx* context = threadDecompressor();
    if (!context || ZSTD_findFrameCompressedSize(frame, count) != count ||
        ZSTD_getFrameContentSize(frame, count) != size) {
        return false;
    }
    out.resize(size);
    size_t got = ZSTD_decompressDCtx(context, out.data(), size, frame, count);
    return !ZSTD_isError(got) && got == size;
}

static std::vector<unsigned char>& threadFrameBuffer() {
    thread_local std::vector<unsigned char> buffer(zstdFrameRawSize);
    return buffer;
}

ObjectCompression writeCompressedObject(const fs::path& from, uint64_t size, const fs::path& to,
                                        int level, uint64_t& objectSize, std::string& error) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) {
        error = !in ? "cannot read it" : "cannot write its compressed object";
        return ObjectFailed;
    }
    std::vector<unsigned char>& raw = threadFrameBuffer();
    std::vector<SeekFrame> frames;
    std::string frame;
    uint64_t left = size;
    uint64_t limit = mostWorthBytes(size);
    objectSize = seekTableBytes(seekFrameCount(size));
    while (left > 0) {
        size_t part = left < zstdFrameRawSize ? (size_t)left : zstdFrameRawSize;
        if (!in.read((char*)raw.data(), (std::streamsize)part)) {
            error = "cannot read it";
            return ObjectFailed;
        }
        if (!compressFrame(raw.data(), part, level, frame)) {
            error = "zstd cannot compress it";
            return ObjectFailed;
        }
        objectSize += frame.size();
        if (objectSize > limit) {
            out.close();
            std::error_code code;
            fs::remove(to, code);
            return ObjectNotWorth;
        }
        out.write(frame.data(), (std::streamsize)frame.size());
        frames.push_back({(uint32_t)frame.size(), (uint32_t)part});
        left -= part;
    }
    std::string table;
    formatSeekTable(frames, table);
    out.write(table.data(), (std::streamsize)table.size());
    out.close();
    if (!out) {
        error = "cannot write its compressed object";
        return ObjectFailed;
    }
    return ObjectCompressed;
}

// The seek table at the end of the object, or false.
static bool readSeekTable(std::ifstream& in, uint64_t fileSize, uint64_t objectSize,
                          std::vector<SeekFrame>& frames) {
    uint64_t tableBytes = seekTableBytes(seekFrameCount(fileSize));
    if (fileSize == 0 || tableBytes > objectSize) {
        return false;
    }
    std::vector<unsigned char> table((size_t)tableBytes);
    return in.seekg((std::streamoff)(objectSize - tableBytes)) &&
           in.read((char*)table.data(), (std::streamsize)table.size()) &&
           parseSeekTable(table.data(), table.size(), fileSize, objectSize, frames);
}

bool compressedObjectFits(const fs::path& path, uint64_t fileSize, uint64_t& objectSize) {
    std::error_code code;
    objectSize = fs::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    std::vector<SeekFrame> frames;
    return !code && in && readSeekTable(in, fileSize, objectSize, frames);
}

std::string readCompressedObject(const fs::path& path, uint64_t fileSize, uint64_t objectSize,
                                 const BlockObserver& observer) {
    std::ifstream in(path, std::ios::binary);
    std::vector<SeekFrame> frames;
    if (!in) {
        return "cannot be read";
    }
    if (!readSeekTable(in, fileSize, objectSize, frames)) {
        return "no seek table of " + std::to_string(seekFrameCount(fileSize)) +
               " frames that fits the file and the object";
    }
    in.seekg(0);
    std::vector<unsigned char> frame;
    std::vector<unsigned char> raw;
    for (size_t i = 0; i < frames.size(); i++) {
        frame.resize(frames[i].compressed);
        if (!in.read((char*)frame.data(), (std::streamsize)frame.size())) {
            return "cannot be read";
        }
        if (!decompressFrame(frame.data(), frame.size(), frames[i].raw, raw)) {
            return "frame " + std::to_string(i + 1) + " does not decompress to the " +
                   std::to_string(frames[i].raw) + " bytes its seek table lists";
        }
        if (!observer(raw.data(), raw.size())) {
            return "cannot be read";
        }
    }
    return "";
}
