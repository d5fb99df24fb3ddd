// The "client/" URL path of a manifest entry's path.
#pragma once

#include <stddef.h>

#include <string>

// The path's UTF-8 form (at most 1999 bytes), "\" as "/", the rest
// percent-escaped. Returns false when the path does not fit whole.
bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity);
