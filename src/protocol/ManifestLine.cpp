#include "protocol/ManifestLine.h"

#include <stdlib.h>
#include <string.h>

static const char versionTag[] = "version\t";
static const size_t versionTagLength = sizeof(versionTag) - 1;
static const size_t md5Chars = 32;
static const char sha256Tag[] = "sha256\t";
static const size_t sha256TagLength = sizeof(sha256Tag) - 1;
static const size_t sha256Chars = 64;

const char* const manifestObjectsLine = "objects\t1";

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

static bool isLowerHexSha256(const std::string& text) {
    if (text.size() != sha256Chars) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Plain decimal digits whose value is at most limit.
static bool isPlainDecimal(const std::string& text, uint64_t limit) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        uint64_t digit = (uint64_t)(c - '0');
        if (value > (limit - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool nextManifestLine(const char* text, size_t size, size_t& at, const char*& line,
                      size_t& length) {
    if (at >= size) {
        return false;
    }
    const char* start = text + at;
    const char* end = (const char*)memchr(start, '\n', size - at);
    length = end ? (size_t)(end - start) : size - at;
    line = start;
    at += length + (end ? 1 : 0);
    return true;
}

ManifestLine parseManifestLine(const char* line, size_t length) {
    ManifestLine parsed;
    // A zero-terminated copy: the loose readings stop where strtol would.
    std::string text(line, length);
    size_t cr = text.find('\r');
    if (cr != std::string::npos) {
        text.erase(cr);
    }
    if (text.empty()) {
        return parsed;
    }
    if (text.compare(0, versionTagLength, versionTag) == 0) {
        parsed.kind = ManifestVersionLine;
        parsed.version = strtol(text.c_str() + versionTagLength, nullptr, 10);
        parsed.versionIsPlain = isPlainDecimal(text.substr(versionTagLength), INT32_MAX);
        return parsed;
    }
    if (text == manifestObjectsLine) {
        parsed.kind = ManifestObjectsLine;
        return parsed;
    }
    if (text.compare(0, sha256TagLength, sha256Tag) == 0) {
        size_t pathTab = text.find('\t', sha256TagLength);
        if (pathTab == std::string::npos) {
            parsed.kind = ManifestOtherLine;
            return parsed;
        }
        parsed.kind = ManifestSha256Line;
        parsed.sha256 = text.substr(sha256TagLength, pathTab - sha256TagLength);
        parsed.sha256IsHex = isLowerHexSha256(parsed.sha256);
        parsed.path = text.substr(pathTab + 1);
        return parsed;
    }
    size_t firstTab = text.find('\t');
    size_t secondTab = firstTab == std::string::npos ? firstTab : text.find('\t', firstTab + 1);
    if (secondTab == std::string::npos || firstTab != md5Chars) {
        parsed.kind = ManifestOtherLine;
        return parsed;
    }
    parsed.kind = ManifestFileLine;
    parsed.md5 = text.substr(0, md5Chars);
    parsed.md5IsHex = isHexDigest(parsed.md5);
    parsed.size = strtoull(text.c_str() + firstTab + 1, nullptr, 10);
    parsed.sizeIsPlain =
        isPlainDecimal(text.substr(firstTab + 1, secondTab - firstTab - 1), UINT64_MAX);
    parsed.path = text.substr(secondTab + 1);
    return parsed;
}
