/*
 * Measures paths and finds reasons to refuse them. pathProblem tries its checks in a fixed order
 * and returns the first objection, worded as the rest of a sentence about the path, or an empty
 * string when it has none. Checks on the whole path come first, then nameProblem on each part
 * between slashes, then the names the launcher keeps for itself. No state is kept between calls.
 */
#include "PathRules.h"

#include <string.h>

#include "Limits.h"
#include "Utf8.h"

// Bytes from 0x80 up stay as they are, so UTF-8 sequences survive intact, but an accented capital
// and its small form still compare as different.
static std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
    }
    return text;
}

std::string caseFoldedPath(const std::string& path) {
    return lowerAscii(path);
}

size_t encodedPathLength(const std::string& path) {
    size_t length = 0;
    for (unsigned char c : path) {
        // Every other byte becomes a three-character %XX escape. "a b" counts 1 + 3 + 1 = 5, and a
        // two-byte UTF-8 letter counts 6.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == '\\';
        length += plain ? 1 : 3;
    }
    return length;
}

static bool endsWith(const std::string& text, const char* tail) {
    size_t length = strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// CON, NUL, COM1 and the like open a device on Windows, with any extension.
static bool isDeviceName(const std::string& name) {
    // Cuts at the first dot, so "COM1.tar.gz" is judged as "com1". Without a dot, find gives npos
    // and substr keeps the whole name.
    std::string stem = lowerAscii(name.substr(0, name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") {
        return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Files the launcher itself deletes or rewrites in the game folder, so a
// listed one could never stay current.
static bool isLauncherWorkFile(const std::string& path) {
    static const char* const names[] = {
        "velmora.exe.old",     "velmora.dat",         "velmora.dat.tmp",     "velmora_bg.jpg",
        "velmora_banner1.jpg", "velmora_banner2.jpg", "velmora_banner3.jpg", "velmora_banner4.jpg",
        "velmora_banner5.jpg",
    };
    // The fixed names are compared with the whole path, so they match only at the top level:
    // "data/velmora.dat" passes. The ".tarndl" ending matches in any folder.
    std::string folded = lowerAscii(path);
    for (const char* name : names) {
        if (folded == name) {
            return true;
        }
    }
    return endsWith(folded, ".tarndl");
}

static std::string nameProblem(const std::string& name) {
    if (name != "." && (endsWith(name, ".") || endsWith(name, " "))) {
        return "has a name ending in a dot or a space, which Windows drops";
    }
    if (isDeviceName(name)) {
        return "uses a Windows device name (" + name.substr(0, name.find('.')) + ")";
    }
    return "";
}

std::string pathProblem(const std::string& path) {
    if (path.empty()) {
        return "is empty";
    }
    if (!isValidUtf8(path)) {
        return "is not valid UTF-8";
    }
    // Tab and line breaks are below 0x20 too, so they must be tested first to get their own
    // messages.
    for (unsigned char c : path) {
        if (c == '\t') {
            return "contains a tab";
        }
        if (c == '\r' || c == '\n') {
            return "contains a line break";
        }
        if (c < 0x20) {
            return "contains a control character";
        }
    }
    // Matches two dots anywhere, so "a..b" is refused along with "../a".
    if (path.find("..") != std::string::npos) {
        return "contains \"..\"";
    }
    if (path[0] == '/' || path[0] == '\\') {
        return "begins with a separator";
    }
    if (path.find(':') != std::string::npos) {
        return "contains \":\"";
    }
    if (path.find('\\') != std::string::npos) {
        return "contains \"\\\", which the launcher reads as a folder separator";
    }
    if (path.find_first_of("<>\"|?*") != std::string::npos) {
        return "contains one of <>\"|?*, which Windows does not allow in names";
    }
    // The limit is in UTF-16 units, not bytes. utf16Length only counts correctly on valid UTF-8,
    // which was checked above.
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
    // For "a/b", start goes 0, 2, 4 and the loop ends once it passes the size, 3. The last name
    // has no slash after it, so end is set to the path's size.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string problem = nameProblem(path.substr(start, end - start));
        if (!problem.empty()) {
            return problem;
        }
        start = end + 1;
    }
    if (isLauncherWorkFile(path)) {
        return "is a name the launcher uses for its own files in the game folder";
    }
    return "";
}
