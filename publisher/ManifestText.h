// The text of manifest.txt: written by the publisher, read back to verify.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

struct ManifestFile {
    std::string md5;   // 32 hexadecimal digits
    uint64_t size = 0;
    std::string path;  // UTF-8, "/" separators
    std::string sha256;  // 64 lower-case hexadecimal digits, or empty: no line
    uint64_t zstdSize = 0;  // its compressed object's size, or 0: no zstd line
};

// "version\t<version>", with `objects` the objects line, with `zstdChunks`
// the zstd-chunks line, and then one "<md5>\t<size>\t<path>" line per
// file, each followed by its "sha256\t<sha256>\t<path>" line when it has
// one and, with `objects`, its "zstd\t<size>\t<path>" line when it has a
// compressed object; every line ended by LF.
std::string formatManifest(int32_t version, const std::vector<ManifestFile>& files,
                           bool objects, bool zstdChunks = false);

struct ParsedManifest {
    bool hasVersion = false;
    bool hasObjects = false;  // the objects line: every file is in objects/ too
    bool hasZstdChunks = false;  // every chunk list has a compressed one beside it
    int64_t version = 0;
    std::vector<ManifestFile> files;
    // The lines that bind a release: product, expiry and each resource's
    // SHA-256 with its server name.
    std::string product;
    bool hasExpires = false;
    int64_t expires = 0;
    std::vector<std::pair<std::string, std::string>> resources;
    // One text per line that the launcher would skip or misread.
    std::vector<std::string> problems;
};

// Reads the manifest as the launcher splits it, strictly: lines it would
// skip, read loosely or refuse become problems instead of entries.
ParsedManifest parseManifestText(const std::string& text);
