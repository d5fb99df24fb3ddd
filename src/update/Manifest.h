// The server's list of game files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ManifestEntry {
    char md5[33];
    uint64_t size;
    std::wstring path;  // relative to gameDir, "\" separators
    int needsUpdate;
    // The manifest says its bytes are also at their content name under
    // objects/, which no publish ever changes: fetched whole from there.
    bool inObjects = false;
    // The manifest says each chunk list has a compressed twin, whose packs
    // may hold chunks compressed: a chunked update fetches that one.
    bool zstdChunks = false;
    // Size and last-write time the file had when its content was last found
    // to match (taken before hashing it): what the state cache records, so
    // that a change after the check is never vouched for. Zero: not taken.
    uint64_t checkedSize = 0;
    uint64_t checkedTime = 0;
    // 64 lower-case hex digits from the manifest's sha256 line for this
    // path, or empty without one: every written copy must match it too.
    char sha256[65] = {};
    // The size of its compressed object (objectName + ".zst") from the
    // manifest's zstd line for this path, or 0 without one: then it is
    // fetched as it is.
    uint64_t zstdSize = 0;
};

// What a file line's path must fit: the run's game folder, server and
// launcher name.
struct ManifestPlace {
    const wchar_t* gameDir;
    const wchar_t* baseUrl;
    const wchar_t* launcherName;
};

// Parses the manifest text (read, not changed). A file line takes the digest
// of the first well-formed sha256 line naming exactly its path, and with the
// objects line the size of the first zstd line naming it. Malformed lines, and paths
// that the path rules refuse or that would not fit the launcher's buffers
// whole, are skipped. With hasVersionLine, tells whether a version line was
// seen: a text with neither one nor a file line is not a manifest at all;
// version then holds the last one's value (untouched without one).
std::vector<ManifestEntry> parseManifest(char* text, const ManifestPlace& place,
                                         bool* hasVersionLine = nullptr,
                                         long* version = nullptr);

// Whether a written copy's SHA-256 (64 lower-case hex digits, or null when
// it was not taken) is what the entry lists; true when it lists none.
bool entrySha256Matches(const ManifestEntry& entry, const char* sha256Text);

// The value of the manifest's last version line, read as parseManifest reads
// it but without storing it; false when the text has none.
bool manifestTextVersion(const char* text, long* version);

