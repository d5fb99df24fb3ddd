// One manifest line: the launcher's loose values agree with the strict
// flags, a file, sha256, zstd or version line the publisher writes reads
// back as it was written, and a release line taken as plain is its values' text.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "ManifestText.h"
#include "protocol/ManifestLine.h"
#include "protocol/UtcTime.h"

static bool isPlainDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The line `number` (the version line is 1) of what the publisher writes
// for one file; it must be the text's last.
static ManifestLine writtenLine(const ManifestFile& file, int number, bool objects = false) {
    std::string text = formatManifest(0, std::vector<ManifestFile>{file}, objects);
    size_t at = 0;
    const char* read = nullptr;
    size_t length = 0;
    for (int i = 0; i < number; i++) {
        FUZZ_CHECK(nextManifestLine(text.data(), text.size(), at, read, length));
    }
    FUZZ_CHECK(at == text.size());
    return parseManifestLine(read, length);
}

static ManifestLine writtenFileLine(const ManifestLine& line) {
    ManifestFile file;
    file.md5 = line.md5;
    file.size = line.size;
    file.path = line.path;
    return writtenLine(file, 2);
}

// A sha256 line as the publisher writes it after its file's line.
static void checkSha256Line(const ManifestLine& line) {
    FUZZ_CHECK(line.sha256IsHex == isSha256Hex(line.sha256));
    if (!line.sha256IsHex || line.path.find('\n') != std::string::npos) {
        return;
    }
    ManifestFile file;
    file.md5 = std::string(32, '0');
    file.path = line.path;
    file.sha256 = line.sha256;
    ManifestLine again = writtenLine(file, 3);
    FUZZ_CHECK(again.kind == ManifestSha256Line && again.sha256IsHex);
    FUZZ_CHECK(again.sha256 == line.sha256 && again.path == line.path);
}

// A zstd line as the publisher writes it after its file's line (here
// without a sha256 line), in a manifest with the objects line.
static void checkZstdLine(const ManifestLine& line, const std::string& kept) {
    FUZZ_CHECK(kept.compare(0, 5, "zstd\t") == 0);
    FUZZ_CHECK(line.path.find('\r') == std::string::npos);
    if (!line.sizeIsPlain) {
        return;
    }
    FUZZ_CHECK(line.size == strtoull(kept.c_str() + 5, nullptr, 10));
    if (line.size == 0 || line.path.find('\n') != std::string::npos) {
        return;
    }
    ManifestFile file;
    file.md5 = std::string(32, '0');
    file.path = line.path;
    file.zstdSize = line.size;
    ManifestLine again = writtenLine(file, 4, true);
    FUZZ_CHECK(again.kind == ManifestZstdLine && again.sizeIsPlain);
    FUZZ_CHECK(again.size == line.size && again.path == line.path);
}

static void checkReleaseLine(const ManifestLine& line, const std::string& kept) {
    if (!line.valueIsPlain) {
        return;
    }
    if (line.kind == ManifestProductLine) {
        FUZZ_CHECK(isProductName(line.name) && kept == "product\t" + line.name);
    } else if (line.kind == ManifestExpiresLine) {
        FUZZ_CHECK(kept == "expires\t" + formatUtcTime(line.expires));
    } else if (line.kind == ManifestResourceLine) {
        FUZZ_CHECK(isSha256Hex(line.sha256) && !line.name.empty());
        FUZZ_CHECK(kept == "resource\t" + line.sha256 + "\t" + line.name);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    ManifestLine line = parseManifestLine(text, size);
    std::string kept(text, size);
    kept = kept.substr(0, kept.find('\r'));
    if (line.kind == ManifestVersionLine) {
        std::string value = kept.substr(8);
        FUZZ_CHECK(line.versionIsPlain == (isPlainDigits(value) && value.size() <= 20 &&
                                           strtoull(value.c_str(), nullptr, 10) <= INT32_MAX));
        if (line.versionIsPlain) {
            std::string written = formatManifest((int32_t)line.version, {}, false);
            ManifestLine again = parseManifestLine(written.data(), written.size() - 1);
            FUZZ_CHECK(again.kind == ManifestVersionLine && again.versionIsPlain &&
                       again.version == line.version);
        }
    }
    if (line.kind == ManifestSha256Line) {
        checkSha256Line(line);
    }
    checkReleaseLine(line, kept);
    if (line.kind == ManifestZstdLine) {
        checkZstdLine(line, kept);
    }
    if (line.kind == ManifestZstdChunksLine) {
        FUZZ_CHECK(kept == manifestZstdChunksLine);
    }
    if (line.kind != ManifestFileLine) {
        return 0;
    }
    FUZZ_CHECK(line.md5.size() == 32 && kept.compare(0, 32, line.md5) == 0);
    FUZZ_CHECK(line.path.find('\r') == std::string::npos);
    if (line.sizeIsPlain) {
        FUZZ_CHECK(line.size == strtoull(kept.c_str() + 33, nullptr, 10));
    }
    if (!line.md5IsHex || !line.sizeIsPlain || line.path.find('\n') != std::string::npos) {
        return 0;
    }
    ManifestLine again = writtenFileLine(line);
    FUZZ_CHECK(again.kind == ManifestFileLine && again.md5IsHex && again.sizeIsPlain);
    FUZZ_CHECK(again.md5 == line.md5 && again.size == line.size && again.path == line.path);
    return 0;
}
