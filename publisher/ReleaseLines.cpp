#include "ReleaseLines.h"

#include <chrono>
#include <system_error>

#include "Digest.h"
#include "LauncherFiles.h"
#include "Utf8.h"
#include "protocol/ManifestLine.h"
#include "protocol/ServerLayout.h"
#include "protocol/UtcTime.h"

int64_t nowSeconds() {
    return (int64_t)std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool sha256OfFile(const fs::path& path, std::string& hex, std::string& error) {
    Digest digest;
    if (!digestBegin(digest, DigestSha256)) {
        error = "cannot make a SHA-256 digest";
        return false;
    }
    bool read = readFileBlocks(
        path, [&](const unsigned char* bytes, size_t count) { return digestAdd(digest, bytes, count); },
        error);
    if (!read) {
        return false;
    }
    hex = digestFinishHex(digest);
    if (hex.empty()) {
        error = "cannot finish a SHA-256 digest";
        return false;
    }
    return true;
}

bool formatReleaseLines(const std::string& product, const std::string& expires,
                        const ServedResources& resources, std::string& lines,
                        std::string& error) {
    lines.clear();
    if (!product.empty()) {
        lines += "product\t" + product + "\n";
    }
    if (!expires.empty()) {
        lines += "expires\t" + expires + "\n";
    }
    for (const auto& resource : resources) {
        std::string hex;
        if (!sha256OfFile(resource.second, hex, error)) {
            error = printable(shownPath(resource.second)) + ": " + error;
            return false;
        }
        lines += "resource\t" + hex + "\t" + resource.first + "\n";
    }
    return true;
}

std::string replaceExpiry(const std::string& manifest, int64_t expires) {
    std::string kept;
    size_t at = 0;
    const char* line;
    size_t length;
    while (nextManifestLine(manifest.data(), manifest.size(), at, line, length)) {
        if (parseManifestLine(line, length).kind == ManifestExpiresLine) {
            continue;
        }
        kept.append(line, length);
        kept += '\n';
    }
    return kept + "expires\t" + formatUtcTime(expires) + "\n";
}

static std::vector<std::string> servedResourceNames() {
    std::vector<std::string> names;
    for (const char* name : launcherTextNames) {
        names.push_back(std::string(launcherFolder) + name);
    }
    for (const char* name : pictureNames) {
        names.push_back(std::string(launcherFolder) + name);
    }
    return names;
}

std::vector<std::string> releaseProblems(const fs::path& root, const ParsedManifest& manifest,
                                         int64_t now) {
    std::vector<std::string> problems;
    if (manifest.hasExpires && manifest.expires < now) {
        problems.push_back("manifest.txt expired at " + formatUtcTime(manifest.expires) +
                           "; launchers with keys refuse it a day later: publish or refresh");
    }
    for (const auto& resource : manifest.resources) {
        std::string hex;
        std::string error;
        std::error_code code;
        fs::path path = root / toPath(resource.second);
        if (!fs::is_regular_file(fs::status(path, code))) {
            problems.push_back(resource.second + ": listed as a resource but missing");
        } else if (!sha256OfFile(path, hex, error)) {
            problems.push_back(resource.second + ": " + error);
        } else if (hex != resource.first) {
            problems.push_back(resource.second + ": SHA-256 " + hex + ", manifest says " +
                               resource.first + "; launchers with keys will not show it");
        }
    }
    if (manifest.resources.empty()) {
        return problems;
    }
    for (const std::string& name : servedResourceNames()) {
        bool listed = false;
        for (const auto& resource : manifest.resources) {
            listed = listed || resource.second == name;
        }
        std::error_code code;
        if (!listed && fs::is_regular_file(fs::status(root / toPath(name), code))) {
            problems.push_back(name + ": no resource line in the manifest; launchers with keys "
                               "will not show it");
        }
    }
    return problems;
}
