/*
 * Splits a manifest text into lines, reads one line into a ManifestLine, and checks that file
 * lines have their SHA-256 lines. nextManifestLine walks the text through the caller's offset, and
 * parseManifestLine picks the kind by the line's start, keeping a malformed value with its plain
 * or hex flag false, so callers must look at the flags before relying on a value.
 * everyFileLineHasSha256 uses the same walk but repeats the split on views instead of calling
 * parseManifestLine, so a change to the file or sha256 line format has to be made in both.
 */
#include "protocol/ManifestLine.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "protocol/FindByte.h"
#include "protocol/UtcTime.h"

static const char versionTag[] = "version\t";
static const size_t versionTagLength = sizeof(versionTag) - 1;
static const size_t md5Chars = 32;
static const char sha256Tag[] = "sha256\t";
static const size_t sha256TagLength = sizeof(sha256Tag) - 1;

const char* const manifestObjectsLine = "objects\t1";
const char* const manifestZstdChunksLine = "zstd-chunks\t1";

static const char zstdTag[] = "zstd\t";
static const size_t zstdTagLength = sizeof(zstdTag) - 1;

static const char productTag[] = "product\t";
static const char expiresTag[] = "expires\t";
static const char resourceTag[] = "resource\t";

static bool isHexDigest(const std::string& text) {
    if (text.size() != md5Chars) {
        return false;
    }
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Plain decimal digits whose value is at most limit.
static bool isPlainDecimal(const std::string& text, uint64_t limit) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros pass, so 007
    // counts as plain.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        uint64_t digit = (uint64_t)(c - '0');
        // Tests before multiplying, so value never exceeds limit or wraps. With limit 2147483647
        // and value 214748364, a digit 7 gives 2147483640 / 10 = 214748364 and passes, while 8
        // gives 214748363 and is refused. The limit must be at least 9, or limit - digit could
        // wrap.
        if (value > (limit - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool isProductName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char c : name) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool isSha256Hex(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

static bool startsWith(const std::string& text, const char* tag, size_t tagLength) {
    // compare clamps the count to the text's length, so a text shorter than the tag is merely
    // unequal.
    return text.compare(0, tagLength, tag) == 0;
}

// The lines that bind a release together; false when text is none of them.
static bool parseReleaseLine(const std::string& text, ManifestLine& parsed) {
    if (startsWith(text, productTag, sizeof(productTag) - 1)) {
        parsed.kind = ManifestProductLine;
        parsed.name = text.substr(sizeof(productTag) - 1);
        parsed.valueIsPlain = isProductName(parsed.name);
        return true;
    }
    if (startsWith(text, expiresTag, sizeof(expiresTag) - 1)) {
        parsed.kind = ManifestExpiresLine;
        size_t at = sizeof(expiresTag) - 1;
        parsed.valueIsPlain =
            parseUtcTime(text.c_str() + at, text.size() - at, &parsed.expires);
        return true;
    }
    if (startsWith(text, resourceTag, sizeof(resourceTag) - 1)) {
        parsed.kind = ManifestResourceLine;
        size_t at = sizeof(resourceTag) - 1;
        size_t tab = text.find('\t', at);
        // The line stays a resource line with valueIsPlain false and both fields empty, so a
        // caller can tell it from an unknown line.
        if (tab == std::string::npos) {
            return true;
        }
        parsed.sha256 = text.substr(at, tab - at);
        parsed.name = text.substr(tab + 1);
        parsed.valueIsPlain = isSha256Hex(parsed.sha256) && !parsed.name.empty() &&
                              parsed.name.find('\t') == std::string::npos;
        return true;
    }
    return false;
}

// "<tag><value><TAB><path>": the value and the path, which runs to the
// line's end. Without that TAB the line is none the launcher knows.
static bool splitValueAndPath(const std::string& text, size_t tagLength, std::string& value,
                              ManifestLine& parsed) {
    size_t pathTab = text.find('\t', tagLength);
    if (pathTab == std::string::npos) {
        parsed.kind = ManifestOtherLine;
        return false;
    }
    value = text.substr(tagLength, pathTab - tagLength);
    parsed.path = text.substr(pathTab + 1);
    return true;
}

bool nextManifestLine(const char* text, size_t size, size_t& at, const char*& line,
                      size_t& length) {
    if (at >= size) {
        return false;
    }
    const char* start = text + at;
    const char* end = findByte(start, text + size, '\n');
    length = (size_t)(end - start);
    line = start;
    // The LF is skipped when there is one. For "a", LF, "b" the offset goes 0, 2, 3; a text that
    // ends in LF yields no extra empty line after it.
    at += length + (end < text + size ? 1 : 0);
    return true;
}

ManifestLine parseManifestLine(const char* line, size_t length) {
    ManifestLine parsed;
    // A zero-terminated copy: the loose readings stop where strtol would.
    std::string text(line, length);
    // Cut before any kind is tested, so an objects line ending in CR LF still equals its constant,
    // and a line that is just a CR comes out blank.
    size_t cr = text.find('\r');
    if (cr != std::string::npos) {
        text.erase(cr);
    }
    if (text.empty()) {
        return parsed;
    }
    if (text.compare(0, versionTagLength, versionTag) == 0) {
        parsed.kind = ManifestVersionLine;
        // For "12x" this gives version 12 with versionIsPlain false, as the second reading takes
        // the whole rest of the line.
        parsed.version = strtol(text.c_str() + versionTagLength, nullptr, 10);
        parsed.versionIsPlain = isPlainDecimal(text.substr(versionTagLength), INT32_MAX);
        return parsed;
    }
    if (text == manifestObjectsLine) {
        parsed.kind = ManifestObjectsLine;
        return parsed;
    }
    std::string value;
    if (text.compare(0, sha256TagLength, sha256Tag) == 0) {
        if (!splitValueAndPath(text, sha256TagLength, value, parsed)) {
            return parsed;
        }
        parsed.kind = ManifestSha256Line;
        parsed.sha256 = value;
        parsed.sha256IsHex = isSha256Hex(parsed.sha256);
        return parsed;
    }
    if (text == manifestZstdChunksLine) {
        parsed.kind = ManifestZstdChunksLine;
        return parsed;
    }
    if (text.compare(0, zstdTagLength, zstdTag) == 0) {
        if (!splitValueAndPath(text, zstdTagLength, value, parsed)) {
            return parsed;
        }
        parsed.kind = ManifestZstdLine;
        parsed.size = strtoull(value.c_str(), nullptr, 10);
        parsed.sizeIsPlain = isPlainDecimal(value, UINT64_MAX);
        return parsed;
    }
    if (parseReleaseLine(text, parsed)) {
        return parsed;
    }
    // A file line needs two TABs, the first right after 32 characters; those may be other than
    // hex, which just leaves md5IsHex false. The path starts after the second TAB and may hold
    // further TABs.
    size_t firstTab = text.find('\t');
    size_t secondTab = firstTab == std::string::npos ? firstTab : text.find('\t', firstTab + 1);
    if (secondTab == std::string::npos || firstTab != md5Chars) {
        parsed.kind = ManifestOtherLine;
        return parsed;
    }
    parsed.kind = ManifestFileLine;
    parsed.md5 = text.substr(0, md5Chars);
    parsed.md5IsHex = isHexDigest(parsed.md5);
    // The reading stops at the TAB after the size because it is no digit.
    parsed.size = strtoull(text.c_str() + firstTab + 1, nullptr, 10);
    parsed.sizeIsPlain =
        isPlainDecimal(text.substr(firstTab + 1, secondTab - firstTab - 1), UINT64_MAX);
    parsed.path = text.substr(secondTab + 1);
    return parsed;
}

// Read without building each line's fields or a set of paths: a manifest
// of 100,000 files has 200,000 lines, and this runs before every update.
// The publisher writes each sha256 line right after its file line, so most
// files pair with the next line; only the others are looked up.
bool everyFileLineHasSha256(const char* text, size_t size) {
    // These views point into text and stay valid as long as the caller's buffer does.
    std::vector<std::string_view> digestPaths;
    std::vector<std::string_view> unpaired;
    std::string_view pending;
    bool hasPending = false;
    // The publisher writes LF alone: a text without CR needs no search for
    // one in every line.
    bool hasCr = findByte(text, text + size, '\r') < text + size;
    size_t at = 0;
    const char* line = nullptr;
    size_t length = 0;
    while (nextManifestLine(text, size, at, line, length)) {
        std::string_view view(line, length);
        if (hasCr) {
            view = view.substr(0, view.find('\r'));
        }
        if (view.compare(0, sha256TagLength, sha256Tag) == 0) {
            size_t pathTab = view.find('\t', sha256TagLength);
            if (pathTab != std::string_view::npos &&
                isSha256Hex(view.substr(sha256TagLength, pathTab - sha256TagLength))) {
                std::string_view path = view.substr(pathTab + 1);
                // Recorded even when it pairs at once, because a second file line with the same
                // path may need it later.
                digestPaths.push_back(path);
                if (hasPending && path == pending) {
                    hasPending = false;
                }
            }
            continue;
        }
        size_t firstTab = view.find('\t');
        size_t secondTab = firstTab == md5Chars ? view.find('\t', firstTab + 1)
                                                : std::string_view::npos;
        if (secondTab == std::string_view::npos) {
            continue;
        }
        // The previous file line met no matching digest before this one. That is not yet a
        // failure: for file A, file B, digest B, digest A, B pairs directly and A is found in the
        // search at the end.
        if (hasPending) {
            unpaired.push_back(pending);
        }
        pending = view.substr(secondTab + 1);
        hasPending = true;
    }
    if (hasPending) {
        unpaired.push_back(pending);
    }
    // When each file line has paired on the way, the sort is spared.
    if (unpaired.empty()) {
        return true;
    }
    // Sorted for binary_search; a digest line may thus stand anywhere in the text, also before its
    // file line.
    std::sort(digestPaths.begin(), digestPaths.end());
    for (std::string_view path : unpaired) {
        if (!std::binary_search(digestPaths.begin(), digestPaths.end(), path)) {
            return false;
        }
    }
    return true;
}
