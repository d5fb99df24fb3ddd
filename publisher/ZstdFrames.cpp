#include "ZstdFrames.h"

#include <zstd.h>

#include <fstream>
#include <system_error>

#include "protocol/SeekTable.h"

ZstdCompressor::ZstdCompressor() : context(ZSTD_createCCtx()) {}

ZstdCompressor::~ZstdCompressor() {
    ZSTD_freeCCtx((ZSTD_CCtx*)context);
}

// The most compressed bytes that save 5 % of `size`: 0.95 size, rounded
// down, without floating point or overflow.
static uint64_t mostWorthBytes(uint64_t size) {
    return size - size / 20 - (size % 20 != 0 ? 1 : 0);
}

bool savesEnough(uint64_t compressed, uint64_t size) {
    return compressed <= mostWorthBytes(size);
}

bool compressFrame(ZstdCompressor& compressor, const unsigned char* bytes, size_t count,
                   int level, std::string& frame) {
    ZSTD_CCtx* context = (ZSTD_CCtx*)compressor.context;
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
    if (ZSTD_findFrameCompressedSize(frame, count) != count ||
        ZSTD_getFrameContentSize(frame, count) != size) {
        return false;
    }
    out.resize(size);
    size_t got = ZSTD_decompress(out.data(), size, frame, count);
    return !ZSTD_isError(got) && got == size;
}

ObjectCompression writeCompressedObject(const fs::path& from, uint64_t size, const fs::path& to,
                                        int level, uint64_t& objectSize, std::string& error) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) {
        error = !in ? "cannot read it" : "cannot write its compressed object";
        return ObjectFailed;
    }
    ZstdCompressor compressor;
    std::vector<unsigned char> raw((size_t)(size < zstdFrameRawSize ? size : zstdFrameRawSize));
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
        if (!compressFrame(compressor, raw.data(), part, level, frame)) {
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
