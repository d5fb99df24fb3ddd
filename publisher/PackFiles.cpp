#include "PackFiles.h"

#include <system_error>

#include "Utf8.h"

// As for copies: small enough to stay in the cache between the read, the
// hash and the write (1 MiB blocks write four times slower).
static std::vector<char>& threadBuffer() {
    thread_local std::vector<char> buffer(128 * 1024);
    return buffer;
}

bool readRange(std::ifstream& file, uint64_t offset, uint64_t size, const BlockObserver& observer) {
    std::vector<char>& buffer = threadBuffer();
    file.clear();
    if (!file.seekg((std::streamoff)offset)) {
        return false;
    }
    while (size > 0) {
        size_t part = size < buffer.size() ? (size_t)size : buffer.size();
        if (!file.read(buffer.data(), (std::streamsize)part)) {
            return false;
        }
        if (!observer((const unsigned char*)buffer.data(), part)) {
            return false;
        }
        size -= part;
    }
    return true;
}

bool writePack(const NewPack& pack, const std::vector<fs::path>& sources, const fs::path& path,
               bool& linked, std::string& error) {
    linked = false;
    if (pack.wholeFile) {
        // Copies and packs are only ever replaced by a rename, never
        // written into, so the two names keep the same bytes.
        std::error_code code;
        fs::create_hard_link(sources[pack.pieces[0].file], path, code);
        if (!code) {
            linked = true;
            return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = printable(shownPath(path)) + ": cannot write";
        return false;
    }
    BlockObserver append = [&](const unsigned char* bytes, size_t count) {
        return (bool)out.write((const char*)bytes, (std::streamsize)count);
    };
    std::ifstream in;
    size_t openFile = SIZE_MAX;
    for (const PackPiece& piece : pack.pieces) {
        if (piece.file != openFile) {
            in.close();
            in.open(sources[piece.file], std::ios::binary);
            openFile = piece.file;
        }
        if (!in || !readRange(in, piece.fileOffset, piece.size, append)) {
            error = printable(shownPath(sources[piece.file])) + ": cannot read it into a pack";
            return false;
        }
    }
    out.close();
    if (!out) {
        error = printable(shownPath(path)) + ": cannot write";
        return false;
    }
    return true;
}
