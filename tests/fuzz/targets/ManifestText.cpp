// A whole manifest: walked line by line as both programs split it (the
// lines and their LFs give back the text), then read strictly by the
// publisher; what it takes, written again, reads back the same with no
// problem, SHA-256 lines included. A manifest read with no problem has a
// sha256 line for every file line exactly when every file has a digest.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "ManifestText.h"
#include "protocol/ManifestLine.h"

static bool sameFiles(const ParsedManifest& a, const ParsedManifest& b) {
    if (a.files.size() != b.files.size()) {
        return false;
    }
    for (size_t i = 0; i < a.files.size(); i++) {
        const ManifestFile& x = a.files[i];
        const ManifestFile& y = b.files[i];
        if (x.md5 != y.md5 || x.size != y.size || x.path != y.path || x.sha256 != y.sha256) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    size_t at = 0;
    const char* line;
    size_t length;
    size_t lineStart = 0;
    while (nextManifestLine(text, size, at, line, length)) {
        FUZZ_CHECK(line == text + lineStart && length <= size - lineStart);
        FUZZ_CHECK(memchr(line, '\n', length) == nullptr);
        bool ended = lineStart + length < size;
        FUZZ_CHECK(at == lineStart + length + (ended ? 1 : 0));
        parseManifestLine(line, length);
        lineStart = at;
    }
    FUZZ_CHECK(at == size && lineStart == size);

    ParsedManifest parsed = parseManifestText(std::string(text, size));
    bool everyFileHasSha256 = true;
    for (const ManifestFile& file : parsed.files) {
        everyFileHasSha256 = everyFileHasSha256 && isSha256Hex(file.sha256);
    }
    if (parsed.problems.empty()) {
        FUZZ_CHECK(everyFileLineHasSha256(text, size) == everyFileHasSha256);
    }
    if (!parsed.hasVersion) {
        return 0;
    }
    FUZZ_CHECK(parsed.version >= 0 && parsed.version <= INT32_MAX);
    std::string written = formatManifest((int32_t)parsed.version, parsed.files, parsed.hasObjects);
    ParsedManifest again = parseManifestText(written);
    FUZZ_CHECK(again.problems.empty());
    FUZZ_CHECK(again.hasVersion && again.version == parsed.version);
    FUZZ_CHECK(again.hasObjects == parsed.hasObjects);
    FUZZ_CHECK(sameFiles(again, parsed));
    FUZZ_CHECK(everyFileLineHasSha256(written.data(), written.size()) == everyFileHasSha256);
    return 0;
}
