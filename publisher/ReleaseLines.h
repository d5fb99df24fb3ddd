// The manifest lines that bind one release together: its product, its
// expiry and the SHA-256 of each launcher text and picture served with it.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "FileOps.h"
#include "ManifestText.h"

// (server name, file holding the bytes it will be served with)
typedef std::vector<std::pair<std::string, fs::path>> ServedResources;

// Seconds since 1970, UTC.
int64_t nowSeconds();

// The file's SHA-256 in lower-case hex; false with error when unreadable.
bool sha256OfFile(const fs::path& path, std::string& hex, std::string& error);

// "product", "expires" (when expires is not empty, already formatted) and one
// "resource" line per served resource, each ended by LF. False with error
// when a resource cannot be read.
bool formatReleaseLines(const std::string& product, const std::string& expires,
                        const ServedResources& resources, std::string& lines,
                        std::string& error);

// manifest with every expires line replaced by one for `expires` at its end.
std::string replaceExpiry(const std::string& manifest, int64_t expires);

// Problems with the release lines of a published tree at time `now`: a
// resource line that does not match its file under root, a launcher text or
// picture there without one (when the manifest has any), an expired manifest.
std::vector<std::string> releaseProblems(const fs::path& root, const ParsedManifest& manifest,
                                         int64_t now);
