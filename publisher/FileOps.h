// The file operations that differ between Linux and Windows.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

struct FileDigest {
    uint64_t size = 0;
    std::string md5;  // 32 lower-case hexadecimal digits
    std::string sha256;  // 64 lower-case hexadecimal digits
};

// Sees every block of a file as it is read, in order; false fails the read.
typedef std::function<bool(const unsigned char* bytes, size_t count)> BlockObserver;

// Copies `from` to the new file `to` (which must not exist), hashing the
// very bytes it writes, so the digest always describes the copy. An
// observer, when given, sees the same bytes.
bool copyAndHash(const fs::path& from, const fs::path& to, FileDigest& digest, std::string& error,
                 const BlockObserver& observer = BlockObserver());

bool hashFile(const fs::path& path, FileDigest& digest, std::string& error);

// Reads a whole file into `observer`, without a digest.
bool readFileBlocks(const fs::path& path, const BlockObserver& observer, std::string& error);

// Renames `from` over `to` in one step: a reader sees the old file or the
// new one, never a part.
bool moveReplacing(const fs::path& from, const fs::path& to, std::string& error);

// Writes `bytes` to the new file `path`, which only the current user may
// read or change; never replaces or follows what is there already.
bool createPrivateFile(const fs::path& path, const std::string& bytes, std::string& error);

// Text given on the command line or in a manifest as a path: the native
// bytes on Linux, UTF-8 on Windows.
fs::path toPath(const std::string& text);

// A folder entry's name as the manifest writes it: its bytes on Linux,
// its UTF-8 form on Windows. False when a Windows name is not valid UTF-16.
bool nameToText(const fs::path& name, std::string& text);

// The path for messages.
std::string shownPath(const fs::path& path);

// Two relative paths with the same key name the same file on this
// platform's file systems.
std::string samePathKey(const std::string& path);
