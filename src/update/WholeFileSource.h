// Where a manifest entry's whole file is fetched.
#pragma once

#include <stddef.h>

#include <string>

struct ManifestEntry;

// The entry's object (objects/...) when the manifest has them, otherwise
// its "client/" path, URL-escaped, relative to a base URL.
std::wstring wholeFilePath(const ManifestEntry& entry);

// wholeFilePath below baseUrl. The manifest parser has made sure the
// client/ URL fits `capacity`; an object's name is shorter.
void wholeFileUrl(const wchar_t* baseUrl, const ManifestEntry& entry, wchar_t* url,
                  size_t capacity);
