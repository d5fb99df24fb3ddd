#include "update/Manifest.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <unordered_map>

#include "net/Http.h"
#include "net/TextHelpers.h"
#include "protocol/ManifestLine.h"
#include "protocol/ManifestPath.h"
#include "protocol/PathLimits.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"
#include "update/DownloadPath.h"

// What every file line is measured against, worked out once per parse.
struct LineLimits {
    std::string launcherName;  // UTF-8, for the backup rule
    size_t basePathLength;     // characters of baseUrl's path part
    const ManifestPlace* place;
};

// A path that would be cut on its way into the UTF-8 buffer or the
// download URL would name another file, so it is refused whole; so is one
// longer than the path limits or whose download URL path the transfer would
// refuse.
static bool fitsPathBuffers(const std::wstring& path, const LineLimits& limits) {
    if (path.size() > maxManifestPathChars) {
        return false;
    }
    char encoded[6000];
    if (!encodeDownloadPath(path, encoded, sizeof(encoded))) {
        return false;
    }
    size_t encodedLength = strlen(encoded);
    if (limits.basePathLength + strlen(clientFolder) + encodedLength > maxUrlPathChars) {
        return false;
    }
    size_t urlLength = wcslen(limits.place->baseUrl) + strlen(clientFolder) + encodedLength;
    if (urlLength > maxUrlChars) {
        return false;
    }
    size_t partialLength = wcslen(limits.place->gameDir) + 1 + path.size() + strlen(partialSuffix);
    return partialLength <= maxFullPathChars;
}

// False when the line was skipped.
static bool addFileLine(const ManifestLine& line, const LineLimits& limits,
                        std::vector<ManifestEntry>& entries) {
    // "\" has always been a separator too; the rules take "/" alone.
    std::string pathText = line.path;
    for (char& c : pathText) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (manifestPathProblem(pathText, limits.launcherName)) {
        return false;
    }
    ManifestEntry entry;
    memcpy(entry.md5, line.md5.c_str(), 33);
    entry.size = line.size;
    wchar_t* path = utf8ToWide(pathText.c_str());
    entry.path = path;
    free(path);
    for (wchar_t& c : entry.path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    entry.needsUpdate = 0;
    if (!fitsPathBuffers(entry.path, limits)) {
        return false;
    }
    entries.push_back(std::move(entry));
    return true;
}

// Hands each entry the value of a line naming its path as the file line
// wrote it (linePaths, by entry): the sha256 and the zstd lines.
template <typename Value, typename Take>
static void takePathLines(const std::unordered_map<std::string, Value>& values,
                          const std::vector<std::string>& linePaths,
                          std::vector<ManifestEntry>& entries, Take take) {
    if (values.empty()) {
        return;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        auto found = values.find(linePaths[i]);
        if (found != values.end()) {
            take(entries[i], found->second);
        }
    }
}

bool entrySha256Matches(const ManifestEntry& entry, const char* sha256Text) {
    if (entry.sha256[0] == 0) {
        return true;
    }
    return sha256Text && strcmp(sha256Text, entry.sha256) == 0;
}

static std::string narrowUtf8(const wchar_t* text) {
    char utf8[1000];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr) == 0) {
        return std::string();
    }
    return utf8;
}

template <typename Take>
static void forEachLine(const char* text, Take take) {
    size_t size = strlen(text);
    size_t at = 0;
    const char* line;
    size_t length;
    while (nextManifestLine(text, size, at, line, length)) {
        take(parseManifestLine(line, length));
    }
}

bool manifestTextVersion(const char* text, long* version) {
    bool found = false;
    forEachLine(text, [&](const ManifestLine& line) {
        if (line.kind == ManifestVersionLine) {
            *version = line.version;
            found = true;
        }
    });
    return found;
}

std::vector<ManifestEntry> parseManifest(char* text, const ManifestPlace& place,
                                         bool* hasVersionLine, long* version) {
    std::vector<ManifestEntry> entries;
    LineLimits limits;
    limits.place = &place;
    limits.launcherName = narrowUtf8(place.launcherName);
    // The manifest came from baseUrl, so the transfer can split it; should
    // it not, counting the whole URL errs on the safe side.
    if (!httpUrlPathLength(place.baseUrl, &limits.basePathLength)) {
        limits.basePathLength = wcslen(place.baseUrl);
    }
    bool versionSeen = false;
    bool objects = false;
    bool zstdChunks = false;
    long lastVersion = 0;
    std::unordered_map<std::string, std::string> digests;
    std::unordered_map<std::string, uint64_t> zstdSizes;
    std::vector<std::string> linePaths;
    try {
        forEachLine(text, [&](const ManifestLine& line) {
            if (line.kind == ManifestVersionLine) {
                lastVersion = line.version;
                versionSeen = true;
            } else if (line.kind == ManifestFileLine) {
                if (addFileLine(line, limits, entries)) {
                    linePaths.push_back(line.path);
                }
            } else if (line.kind == ManifestObjectsLine) {
                objects = true;
            } else if (line.kind == ManifestZstdChunksLine) {
                zstdChunks = true;
            } else if (line.kind == ManifestSha256Line && line.sha256IsHex) {
                digests.emplace(line.path, line.sha256);
            } else if (line.kind == ManifestZstdLine && line.sizeIsPlain && line.size > 0) {
                zstdSizes.emplace(line.path, line.size);
            }
        });
        takePathLines(digests, linePaths, entries,
                      [](ManifestEntry& entry, const std::string& digest) {
                          memcpy(entry.sha256, digest.c_str(), 65);
                      });
        // Compressed objects sit beside the objects only; an empty file has
        // none.
        if (objects) {
            takePathLines(zstdSizes, linePaths, entries, [](ManifestEntry& entry, uint64_t size) {
                entry.zstdSize = entry.size > 0 ? size : 0;
            });
        }
        for (ManifestEntry& entry : entries) {
            entry.inObjects = objects;
            entry.zstdChunks = zstdChunks;
        }
    } catch (const std::bad_alloc&) {
        // The server decides how many lines there are: a manifest whose
        // entries do not fit in memory is no manifest, like one over the
        // fetch limit, and the run fails as unreachable.
        entries = std::vector<ManifestEntry>();
        versionSeen = false;
    }
    if (hasVersionLine) {
        *hasVersionLine = versionSeen;
    }
    if (version && versionSeen) {
        *version = lastVersion;
    }
    return entries;
}
