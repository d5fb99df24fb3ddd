/*
 * Collects the product, expiry and resource lines of a manifest and answers questions about them.
 * readManifestRelease fills a ManifestRelease in one pass; judgeRelease then decides from it
 * whether the release may be taken, and resourceMatches whether a digest, such as one from
 * sha256Hex, is the one listed. An empty string stands for "no digest" throughout.
 */
#include "update/ReleaseCheck.h"

#include <windows.h>
#include <string.h>

#include <string_view>

#include "net/BcryptHash.h"
#include "protocol/ManifestLine.h"

ManifestRelease readManifestRelease(const char* manifestText) {
    return readManifestRelease(manifestText, strlen(manifestText));
}

ManifestRelease readManifestRelease(const char* manifestText, size_t size) {
    ManifestRelease release;
    size_t at = 0;
    const char* line;
    size_t length;
    while (nextManifestLine(manifestText, size, at, line, length)) {
        // Most lines are files: only these three need reading.
        std::string_view head(line, length < 9 ? length : 9);
        // Nine characters hold the longest of the three tags with its tab. A shorter line compares
        // unequal, so nothing past its end is read.
        if (head.compare(0, 8, "product\t") != 0 && head.compare(0, 8, "expires\t") != 0 &&
            head != "resource\t") {
            continue;
        }
        ManifestLine parsed = parseManifestLine(line, length);
        if (parsed.kind == ManifestProductLine) {
            release.products.push_back(parsed.name);
        } else if (parsed.kind == ManifestExpiresLine) {
            release.expiresReadable = release.expiresReadable && parsed.valueIsPlain;
            // Keeps the earliest time: lines with 500 and then 300 leave 300. After one unreadable
            // line the value no longer counts, since judgeRelease refuses on expiresReadable
            // alone.
            if (parsed.valueIsPlain && (!release.hasExpires || parsed.expires < release.expires)) {
                release.expires = parsed.expires;
            }
            release.hasExpires = true;
        } else if (parsed.kind == ManifestResourceLine && parsed.valueIsPlain) {
            release.resources.push_back({parsed.name, parsed.sha256});
        }
    }
    return release;
}

ReleaseVerdict judgeRelease(const ManifestRelease& release, const char* product, int64_t now) {
    if (product[0]) {
        if (release.products.empty()) {
            return ReleaseOtherProduct;
        }
        for (const std::string& named : release.products) {
            // One differing product line is enough to refuse, even beside a matching one.
            if (named != product) {
                return ReleaseOtherProduct;
            }
        }
    }
    // With expires at 1,000,000 the release is still taken at 1,086,400, exactly the grace later,
    // and refused one second after that.
    if (release.hasExpires &&
        (!release.expiresReadable || release.expires < now - expiryGraceSeconds)) {
        return ReleaseExpired;
    }
    return ReleaseTaken;
}

std::string resourceSha256(const ManifestRelease& release, const char* name) {
    std::string found;
    for (const ReleaseResource& resource : release.resources) {
        if (resource.name != name) {
            continue;
        }
        // A repeated line with the same digest is harmless; two different ones leave the name
        // without any digest.
        if (!found.empty() && found != resource.sha256) {
            return std::string();
        }
        found = resource.sha256;
    }
    return found;
}

bool resourceMatches(const ManifestRelease& release, const char* name, const std::string& sha256) {
    std::string listed = resourceSha256(release, name);
    // The empty check comes first, so that a failed sha256Hex never equals the "" of an unlisted
    // name.
    return !listed.empty() && listed == sha256;
}

std::string sha256Hex(const void* bytes, size_t size) {
    unsigned char digest[32];
    if (!sha256Of(bytes, size, digest)) {
        return std::string();
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

int64_t utcNowSeconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601-01-01.
    return (int64_t)(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}
