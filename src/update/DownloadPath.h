// Where a manifest entry's whole file is fetched.
#pragma once

#include <stddef.h>

#include <string>

// The path's UTF-8 form (at most 1999 bytes), "\" as "/", the rest
// percent-escaped. Returns false when the path does not fit whole.
bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity);

struct ManifestEntry;

// The entry's object (objects/...) when the manifest has them, otherwise
// its "client/" path, below baseUrl. The manifest parser has made sure the
// client/ URL fits `capacity`; an object's name is shorter.
void wholeFileUrl(const wchar_t* baseUrl, const ManifestEntry& entry, wchar_t* url,
                  size_t capacity);
