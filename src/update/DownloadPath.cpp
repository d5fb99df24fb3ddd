#include "update/DownloadPath.h"

#include <windows.h>

#include <stdlib.h>

#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "protocol/UrlPath.h"
#include "protocol/WireLimits.h"
#include "update/Manifest.h"

bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity) {
    char utf8[maxPathUtf8Bytes + 1];
    if (WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr) ==
        0) {
        return false;
    }
    return encodeUrlPath(utf8, encoded, capacity);
}

void wholeFileUrl(const wchar_t* baseUrl, const ManifestEntry& entry, wchar_t* url,
                  size_t capacity) {
    char encoded[6000];
    if (entry.inObjects) {
        std::string name = objectName(entry.md5, entry.size);
        snprintf(encoded, sizeof(encoded), "%s", name.c_str());
    } else {
        snprintf(encoded, sizeof(encoded), "%s", clientFolder);
        size_t used = strlen(encoded);
        encodeDownloadPath(entry.path, encoded + used, sizeof(encoded) - used);
    }
    wchar_t* encodedWide = utf8ToWide(encoded);
    formatWide(url, capacity, L"%ls%ls", baseUrl, encodedWide);
    free(encodedWide);
}
