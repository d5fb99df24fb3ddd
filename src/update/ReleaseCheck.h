// What a signed manifest says of its release beyond its files: the game it
// is for, until when it may be taken, and the SHA-256 of each launcher text
// and picture that belongs to it. Launchers with keys act on these; others
// skip the lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct ReleaseResource {
    std::string name;    // "launcher/config.txt"
    std::string sha256;  // 64 lower-case hex digits
};

struct ManifestRelease {
    std::vector<std::string> products;  // every product line's value, as written
    bool hasExpires = false;
    bool expiresReadable = true;  // false once any expires line is not a time
    int64_t expires = 0;          // the earliest expiry, seconds since 1970 UTC
    std::vector<ReleaseResource> resources;  // the well-formed resource lines
};

ManifestRelease readManifestRelease(const char* manifestText);
ManifestRelease readManifestRelease(const char* manifestText, size_t size);

// A clock that is a little wrong must not lock players out: a release is
// refused only this long after it expired.
const int64_t expiryGraceSeconds = 86400;

enum ReleaseVerdict {
    ReleaseTaken,
    // Built for a product, and the manifest names another or none.
    ReleaseOtherProduct,
    // expires + the grace is before now (an unreadable expiry counts too).
    ReleaseExpired,
};

// product: the built-in one, "" when not checked. now: seconds since 1970.
ReleaseVerdict judgeRelease(const ManifestRelease& release, const char* product, int64_t now);

// True when the manifest has a line for `name` and every line for it gives
// this SHA-256 (64 lower-case hex digits).
bool resourceMatches(const ManifestRelease& release, const char* name, const std::string& sha256);

// The SHA-256 the manifest gives `name`; "" when it has none, or two that
// differ.
std::string resourceSha256(const ManifestRelease& release, const char* name);

// The SHA-256 of bytes in lower-case hex; "" when it cannot be taken.
std::string sha256Hex(const void* bytes, size_t size);

// The system clock in seconds since 1970, UTC.
int64_t utcNowSeconds();
