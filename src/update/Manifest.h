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
};

// Parses the manifest text, cutting it into lines in place. May store a new
// manifestVersion. Malformed and unsafe lines are skipped.
std::vector<ManifestEntry> parseManifest(char* text);

// The value of the manifest's last version line, read as parseManifest reads
// it but without storing it; false when the text has none.
bool manifestTextVersion(const char* text, long* version);

// Whether a manifest path is safe to join to gameDir: no "..", no ":", not
// rooted.
bool isSafeManifestPath(const std::wstring& path);
