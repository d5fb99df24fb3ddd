#include "update/Manifest.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/LauncherState.h"
#include "net/TextHelpers.h"
#include "update/DownloadPass.h"

bool isSafeManifestPath(const std::wstring& path) {
    if (path.find(L"..") != std::wstring::npos) {
        return false;
    }
    if (!path.empty() && path[0] == L'\\') {
        return false;
    }
    return path.find(L':') == std::wstring::npos;
}

// Invalid UTF-8 would be replaced during conversion, so two different server
// paths could name the same local file.
static bool isValidUtf8(const char* text) {
    return text[0] == 0 ||
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) > 0;
}

// A path that would be cut on its way into the UTF-8 buffer, the download
// URL or the local target and partial names (520 characters) would name
// another file, so it is refused whole.
static bool fitsPathBuffers(const std::wstring& path) {
    char encoded[6000];
    if (!encodeDownloadPath(path, encoded, sizeof(encoded))) {
        return false;
    }
    size_t urlLength = wcslen(launcher.baseUrl) + strlen("client/") + strlen(encoded);
    if (urlLength > 2399) {
        return false;
    }
    size_t partialLength = wcslen(launcher.gameDir) + 1 + path.size() + strlen(".tarndl");
    return partialLength <= 519;
}

static void parseFileLine(char* line, std::vector<ManifestEntry>& entries) {
    char* firstTab = strchr(line, '\t');
    if (!firstTab) {
        return;
    }
    char* secondTab = strchr(firstTab + 1, '\t');
    if (!secondTab || firstTab - line != 32) {
        return;
    }
    const char* pathText = secondTab + 1;
    if (!isValidUtf8(pathText)) {
        return;
    }
    ManifestEntry entry;
    memcpy(entry.md5, line, 32);
    entry.md5[32] = 0;
    entry.size = strtoull(firstTab + 1, nullptr, 10);
    wchar_t* path = utf8ToWide(pathText);
    entry.path = path;
    free(path);
    for (wchar_t& c : entry.path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    entry.needsUpdate = 0;
    if (!isSafeManifestPath(entry.path) || !fitsPathBuffers(entry.path)) {
        return;
    }
    entries.push_back(std::move(entry));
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

std::vector<ManifestEntry> parseManifest(char* text) {
    std::vector<ManifestEntry> entries;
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
        } else if (*line) {
            parseFileLine(line, entries);
        }
        line = next;
    }
    return entries;
}
