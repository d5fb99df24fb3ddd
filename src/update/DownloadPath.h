// A manifest path as the server's URLs spell it.
#pragma once

#include <stddef.h>

#include <string>

// The path's UTF-8 form (at most 1999 bytes), "\" as "/", the rest
// percent-escaped. Returns false when the path does not fit whole.
bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity);
