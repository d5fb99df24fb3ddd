// Fetches the marked files into partial files, verifies and moves them.
#pragma once

#include <stdint.h>

#include <vector>

#include "update/Manifest.h"

struct CancelToken;
struct HttpSession;

struct DownloadOutcome {
    int runFailed;
    int selfUpdated;
    // The pass gave up on a write that administrator rights would allow.
    int needsRights;
    wchar_t runError[600];
};

// Every request goes through session (null: each opens its own); the
// transfers end at their next read once cancel is cancelled.
void runDownloadPass(HttpSession* session, const CancelToken* cancel,
                     std::vector<ManifestEntry>& entries, int needCount, uint64_t needBytes,
                     DownloadOutcome* outcome);

// "client/" URL path of a manifest path: UTF-8, "\" as "/", the rest
// percent-escaped. Returns false when the path does not fit whole.
bool encodeDownloadPath(const std::wstring& path, char* encoded, size_t capacity);
