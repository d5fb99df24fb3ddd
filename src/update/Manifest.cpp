#include "update/Manifest.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/TextHelpers.h"
#include "protocol/ManifestPath.h"
#include "protocol/PathLimits.h"
#include "update/DownloadPass.h"

// What every file line is measured against, worked out once per parse.
struct LineLimits {
    std::string launcherName;  // UTF-8, for the backup rule
    size_t basePathLength;     // characters of baseUrl's path part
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
    if (limits.basePathLength + strlen("client/") + encodedLength > maxUrlPathChars) {
        return false;
    }
    size_t urlLength = wcslen(launcher.baseUrl) + strlen("client/") + encodedLength;
    if (urlLength > 2399) {
        return false;
    }
    size_t partialLength = wcslen(launcher.gameDir) + 1 + path.size() + strlen(".tarndl");
    return partialLength <= maxFullPathChars;
}

static void parseFileLine(char* line, const LineLimits& limits,
                          std::vector<ManifestEntry>& entries) {
    char* firstTab = strchr(line, '\t');
    if (!firstTab) {
        return;
    }
    char* secondTab = strchr(firstTab + 1, '\t');
    if (!secondTab || firstTab - line != 32) {
        return;
    }
    // "\" has always been a separator too; the rules take "/" alone.
    std::string pathText(secondTab + 1);
    for (char& c : pathText) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (manifestPathProblem(pathText, limits.launcherName)) {
        return;
    }
    ManifestEntry entry;
    memcpy(entry.md5, line, 32);
    entry.md5[32] = 0;
    entry.size = strtoull(firstTab + 1, nullptr, 10);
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
        return;
    }
    entries.push_back(std::move(entry));
}

static std::string narrowUtf8(const wchar_t* text) {
    char utf8[1000];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr) == 0) {
        return std::string();
    }
    return utf8;
}

bool manifestTextVersion(const char* text, long* version) {
    bool found = false;
    for (const char* line = text; *line;) {
        size_t length = strcspn(line, "\n");
        if (strncmp(line, "version\t", 8) == 0) {
            // Only up to the line's end or first CR, as parseManifest cuts it.
            std::string value(line + 8, strcspn(line + 8, "\r\n"));
            *version = strtol(value.c_str(), nullptr, 10);
            found = true;
        }
        line += length + (line[length] ? 1 : 0);
    }
    return found;
}

std::vector<ManifestEntry> parseManifest(char* text, bool* hasVersionLine) {
    std::vector<ManifestEntry> entries;
    LineLimits limits;
    limits.launcherName = narrowUtf8(launcher.selfName);
    // The manifest came from baseUrl, so the transfer can split it; should
    // it not, counting the whole URL errs on the safe side.
    if (!httpUrlPathLength(launcher.baseUrl, &limits.basePathLength)) {
        limits.basePathLength = wcslen(launcher.baseUrl);
    }
    bool versionSeen = false;
    char* line = text;
    while (*line) {
        char* end = strchr(line, '\n');
        char* next = end ? end + 1 : line + strlen(line);
        if (end) {
            *end = 0;
        }
        if (char* cr = strchr(line, '\r')) {
            *cr = 0;
        }
        if (strncmp(line, "version\t", 8) == 0) {
            storeManifestVersion(strtol(line + 8, nullptr, 10));
            versionSeen = true;
        } else if (*line) {
            parseFileLine(line, limits, entries);
        }
        line = next;
    }
    if (hasVersionLine) {
        *hasVersionLine = versionSeen;
    }
    return entries;
}
