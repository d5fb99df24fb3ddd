/*
 * Converts a wide path to UTF-8, then URL-encodes it into the caller's buffer.
 */
#include "update/DownloadPath.h"

#include <windows.h>

#include <stdlib.h>

#include "protocol/UrlPath.h"
#include "protocol/WireLimits.h"

bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity) {
    char utf8[maxPathUtf8Bytes + 1];
    // Length -1 converts the terminator too, hence the extra byte.
    if (WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr) ==
        0) {
        return false;
    }
    return encodeUrlPath(utf8, encoded, capacity);
}
