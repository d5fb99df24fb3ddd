/*
 * Builds compressed copies of test files and serves them beside the plain ones. The bytes are cut
 * into pieces of zstdFrameRawSize, each compressed as a zstd frame of its own, and the sizes of
 * the frames go into the seek table at the end. publishCompressed then puts such objects on the
 * test server and names them in the manifest.
 */
#include "ZstdObject.h"

#include <zstd.h>

std::string zstdObjectBytes(const std::string& bytes, int level, std::vector<SeekFrame>* frames) {
    std::string object;
    std::vector<SeekFrame> table;
    for (size_t at = 0; at < bytes.size(); at += zstdFrameRawSize) {
        // The last frame takes what is left: with 1 MiB frames, 2.5 MiB of input gives raw sizes
        // of 1, 1 and 0.5 MiB.
        size_t raw = bytes.size() - at < zstdFrameRawSize ? bytes.size() - at : zstdFrameRawSize;
        std::string frame(ZSTD_compressBound(raw), '\0');
        size_t size = ZSTD_compress(&frame[0], frame.size(), bytes.data() + at, raw, level);
        frame.resize(ZSTD_isError(size) ? 0 : size);
        object += frame;
        table.push_back({(uint32_t)frame.size(), (uint32_t)raw});
    }
    std::string tableBytes;
    formatSeekTable(table, tableBytes);
    if (frames) {
        *frames = table;
    }
    return object + tableBytes;
}

std::string zstdObjectTarget(const std::string& bytes) {
    return objectTarget(bytes) + ".zst";
}

std::string compressibleBytes(size_t size, uint32_t seed) {
    static const char* const words[] = {"mesh ", "texture ", "dusk ", "shader\n", "level_",
                                        "0x3f ", "sound ", "{ }\n"};
    std::string text;
    text.reserve(size + 16);
    uint32_t state = seed * 2654435761u + 1;
    // The state depends on nothing but the seed. Its top three bits give 0 to 7, one index for
    // each of the eight words.
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[state >> 29];
        // A random byte now and then keeps the ratio near a game's text.
        text += (char)('a' + ((state >> 8) % 26));
    }
    // The last round can overshoot by up to 8 characters, within the 16 reserved.
    text.resize(size);
    return text;
}

std::string publishCompressed(GameServer& g, const std::vector<GameFile>& files, int version,
                              const std::vector<size_t>& compressed) {
    g.publish(files, version, true, true);
    std::string manifest = GameServer::manifestFor(files, version, true, true);
    for (size_t index : compressed) {
        const std::string& bytes = files[index].bytes;
        std::string object = zstdObjectBytes(bytes);
        g.server.setResource(zstdObjectTarget(bytes), object);
        g.published.push_back(zstdObjectTarget(bytes));
        // The size in the line is that of the whole object, seek table included, not of the plain
        // file.
        manifest += "zstd\t" + std::to_string(object.size()) + "\t" + files[index].path + "\n";
    }
    g.server.setResource("/manifest.txt", manifest);
    return manifest;
}
