/*
 * Judges manifest paths by the launcher's rules and folds paths to the upper-case form in which
 * Windows compares names. Folding decodes each UTF-8 character, maps it through a table of UTF-16
 * unit pairs and encodes it again. The path check runs its tests in a fixed order and returns the
 * first problem as text that can follow the path in a message.
 */
#include "PathRules.h"

#include <stdint.h>

#include <algorithm>

#include "Utf8.h"
#include "protocol/ManifestPath.h"
#include "protocol/UrlPath.h"
#include "protocol/WireLimits.h"

namespace {

const uint16_t upcasePairs[][2] = {
#include "UpcaseTable.inc"
};

// The binary search needs the table sorted by its first column. A unit without a pair comes back
// unchanged.
uint32_t upperUnit(uint32_t unit) {
    const uint16_t(*end)[2] = upcasePairs + sizeof(upcasePairs) / sizeof(upcasePairs[0]);
    const uint16_t(*found)[2] = std::lower_bound(
        upcasePairs, end, unit, [](const uint16_t(&pair)[2], uint32_t u) { return pair[0] < u; });
    return found != end && (*found)[0] == unit ? (*found)[1] : unit;
}

// Three bytes suffice because callers pass single UTF-16 units; U+00C9 becomes C3 89.
void appendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string caseFoldedPath(const std::string& path) {
    const unsigned char* bytes = (const unsigned char*)path.data();
    std::string folded;
    folded.reserve(path.size());
    for (size_t at = 0; at < path.size();) {
        size_t length = utf8SequenceLength(bytes, at, path.size());
        // Characters beyond the BMP take two units, which Windows leaves as
        // they are; so do bytes that are not UTF-8.
        if (length == 0 || length == 4) {
            // A byte that is not UTF-8 is copied singly, so the loop still moves on and tries
            // again at the next byte.
            size_t take = length == 0 ? 1 : 4;
            folded.append(path, at, take);
            at += take;
            continue;
        }
        // The lead byte gives the high bits: C3 A9 yields 3 << 6 | 0x29, which is 0xE9.
        uint32_t c = length == 1 ? bytes[at]
                     : length == 2 ? ((bytes[at] & 0x1Fu) << 6) | (bytes[at + 1] & 0x3Fu)
                                   : ((bytes[at] & 0x0Fu) << 12) | ((bytes[at + 1] & 0x3Fu) << 6) |
                                         (bytes[at + 2] & 0x3Fu);
        appendUtf8(upperUnit(c), folded);
        at += length;
    }
    return folded;
}

std::string pathProblem(const std::string& path) {
    // The launcher reads a backslash as a separator: judge the path as it will.
    std::string launcherForm = path;
    for (char& c : launcherForm) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (const char* problem = manifestPathProblem(launcherForm, launcherEntry)) {
        return problem;
    }
    // Checked on the path as given, since the converted form above no longer has a backslash.
    if (path.find('\\') != std::string::npos) {
        return "contains \"\\\", which the launcher reads as a folder separator";
    }
    size_t units = utf16Length(path);
    if (units > maxPathChars) {
        return "is " + std::to_string(units) + " characters long; the limit is " +
               std::to_string(maxPathChars);
    }
    size_t encoded = encodedPathLength(path);
    if (encoded > maxEncodedPathBytes) {
        return "takes " + std::to_string(encoded) + " bytes in its download URL; the limit is " +
               std::to_string(maxEncodedPathBytes);
    }
    return "";
}
