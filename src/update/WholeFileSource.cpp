/*
 * Builds a manifest entry's relative download path, from its hash and size or from its escaped
 * path, and joins it to a base URL.
 */
#include "update/WholeFileSource.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "update/DownloadPath.h"
#include "update/Manifest.h"

std::wstring wholeFilePath(const ManifestEntry& entry) {
    char encoded[6000];
    if (entry.inObjects) {
        std::string name = objectName(entry.md5, entry.size);
        snprintf(encoded, sizeof(encoded), "%s", name.c_str());
    } else {
        snprintf(encoded, sizeof(encoded), "%s", clientFolder);
        size_t used = strlen(encoded);
        // The escaped path starts over the prefix's terminator, so the room left shrinks by the
        // prefix's length.
        encodeDownloadPath(entry.path, encoded + used, sizeof(encoded) - used);
    }
    wchar_t* encodedWide = utf8ToWide(encoded);
    // A null conversion gives an empty path, since a wstring must not be built from null.
    std::wstring relative = encodedWide ? encodedWide : L"";
    free(encodedWide);
    return relative;
}

void wholeFileUrl(const wchar_t* baseUrl, const ManifestEntry& entry, wchar_t* url,
                  size_t capacity) {
    formatWide(url, capacity, L"%ls%ls", baseUrl, wholeFilePath(entry).c_str());
}
