// The lines of manifest.txt, as the launcher and the publisher both read
// them: "version<TAB>N", "objects<TAB>1", or "<md5><TAB><size><TAB><path>"
// with the digest's 32 characters before the first TAB. LF ends a line and
// everything from a line's first CR on is dropped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

enum ManifestLineKind {
    ManifestBlankLine,
    ManifestVersionLine,
    ManifestFileLine,
    // Every listed file is also at its objectName: launchers that know it
    // fetch whole files there, older ones skip the line (its first field is
    // not 32 characters long).
    ManifestObjectsLine,
    // "product<TAB><name>": the game this release belongs to.
    ManifestProductLine,
    // "expires<TAB>YYYY-MM-DDTHH:MM:SSZ": after it (UTC) launchers with keys
    // no longer take this signed text.
    ManifestExpiresLine,
    // "resource<TAB><sha-256 hex><TAB><server name>": a launcher text or
    // picture of this release.
    ManifestResourceLine,
    // "sha256<TAB><64 lower-case hex><TAB><path>": the SHA-256 of the file
    // whose file line has exactly this path (older launchers skip it).
    ManifestSha256Line,
    // "zstd<TAB><compressed size><TAB><path>": the file whose file line has
    // exactly this path is also at its objectName + ".zst", that many bytes
    // long (size and sizeIsPlain, path).
    ManifestZstdLine,
    // "zstd-chunks<TAB>1": every chunk list chunks/lists/<md5>.bin has a
    // compressed one beside it, chunks/lists/<md5>.z.bin.
    ManifestZstdChunksLine,
    ManifestOtherLine,  // none of these: the launcher skips it
};

// The objects line without its LF.
extern const char* const manifestObjectsLine;

// The zstd-chunks line without its LF.
extern const char* const manifestZstdChunksLine;

// The launcher reads numbers loosely (leading digits, as strtol does), so a
// line's values come both ways: as read, and whether they are exactly what
// the publisher writes.
struct ManifestLine {
    ManifestLineKind kind = ManifestBlankLine;
    long version = 0;
    bool versionIsPlain = false;  // decimal digits, 0 to 2147483647
    std::string md5;              // the 32 characters before the first TAB
    bool md5IsHex = false;
    uint64_t size = 0;
    bool sizeIsPlain = false;     // decimal digits that fit 64 bits
    std::string path;             // as written, up to the line's end
    // Product: the name. Resource: the server name ("launcher/bg.jpg").
    std::string name;
    // Product: 1 to 64 of A-Z a-z 0-9 . _ -. Expires: a valid time.
    // Resource: 64 lowercase hex digits and a name without TAB.
    bool valueIsPlain = false;
    int64_t expires = 0;          // seconds since 1970, when valueIsPlain
    std::string sha256;           // sha256 and resource lines: the digest as written
    bool sha256IsHex = false;     // sha256 line: 64 lower-case hex digits
};

// The product name rule: 1 to 64 characters of A-Z a-z 0-9 . _ -.
bool isProductName(const std::string& name);

// 64 lowercase hexadecimal digits.
bool isSha256Hex(std::string_view text);

// The line that starts at text[at] (without its LF), and `at` moved past
// it; false once the text is used up. Empty lines are returned too.
bool nextManifestLine(const char* text, size_t size, size_t& at, const char*& line,
                      size_t& length);

// One line without its LF.
ManifestLine parseManifestLine(const char* line, size_t length);

// Whether every file line of a manifest text has a sha256 line of 64
// lower-case hex digits with exactly its path: a launcher with keys takes
// no file that the signature does not bind by more than its MD5.
bool everyFileLineHasSha256(const char* text, size_t size);
