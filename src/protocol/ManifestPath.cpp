#include "protocol/ManifestPath.h"

#include <string.h>

#include "protocol/ServerLayout.h"
#include "protocol/Utf8Check.h"

// A name as Windows compares it, as far as the reserved names go: ASCII
// letters in lower case, and the two letters outside ASCII whose upper case
// is an ASCII letter (dotless i and long s: I and S) as that letter.
static std::string foldReserved(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c >= 'A' && c <= 'Z') {
            folded += (char)(c - 'A' + 'a');
        } else if (c == '\xC4' && next == '\xB1') {
            folded += 'i';
            i++;
        } else if (c == '\xC5' && next == '\xBF') {
            folded += 's';
            i++;
        } else {
            folded += c;
        }
    }
    return folded;
}

static bool endsWith(const std::string& text, const char* tail) {
    size_t length = strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// COM and LPT take a digit 1 to 9, or a superscript 1, 2 or 3 as Windows
// also does.
static bool isPortNumber(const std::string& rest) {
    if (rest.size() == 1) {
        return rest[0] >= '1' && rest[0] <= '9';
    }
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

// A name that opens a device on Windows whatever follows its first dot,
// also with spaces before that dot ("CON .txt").
static bool isDeviceName(const std::string& name) {
    std::string stem = foldReserved(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    static const char* const devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : devices) {
        if (stem == device) {
            return true;
        }
    }
    return stem.size() > 3 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           isPortNumber(stem.substr(3));
}

// Files the launcher itself writes, renames or deletes in the game folder:
// a listed one would be destroyed or would destroy the launcher's work.
static bool isLauncherWorkFile(const std::string& path, const std::string& launcherName) {
    std::string folded = foldReserved(path);
    if (endsWith(folded, partialSuffix)) {
        return true;
    }
    if (path.find('/') != std::string::npos) {
        return false;
    }
    static const char* const names[] = {
        "velmora.dat",         "velmora.dat.tmp",     "velmora_bg.jpg",      "velmora_banner1.jpg",
        "velmora_banner2.jpg", "velmora_banner3.jpg", "velmora_banner4.jpg", "velmora_banner5.jpg",
        "velmora.floor",       "velmora.floor.tmp",   "velmora.keys",        "velmora.keys.tmp",
    };
    for (const char* name : names) {
        if (folded == name) {
            return true;
        }
    }
    return folded == foldReserved(launcherName + ".old");
}

static const char* nameProblem(const std::string& name, bool last) {
    if (name.empty()) {
        return "has an empty name between two separators or at its end";
    }
    // "sub/./x" names sub/x and stays allowed; a path ending in "." names
    // a folder.
    if ((name != "." || last) && (endsWith(name, ".") || endsWith(name, " "))) {
        return "has a name ending in a dot or a space, which Windows drops";
    }
    if (isDeviceName(name)) {
        return "uses a Windows device name such as CON, NUL, COM1 or LPT1";
    }
    return nullptr;
}

const char* manifestPathProblem(const std::string& path, const std::string& launcherName) {
    if (path.empty()) {
        return "is empty";
    }
    if (!isValidUtf8(path)) {
        return "is not valid UTF-8";
    }
    for (unsigned char c : path) {
        if (c == '\t') {
            return "contains a tab";
        }
        if (c == '\r' || c == '\n') {
            return "contains a line break";
        }
        if (c < 0x20 || c == 0x7F) {
            return "contains a control character";
        }
    }
    if (path.find("..") != std::string::npos) {
        return "contains \"..\"";
    }
    if (path[0] == '/') {
        return "begins with a separator";
    }
    if (path.find(':') != std::string::npos) {
        return "contains \":\"";
    }
    if (path.find_first_of("<>\"|?*") != std::string::npos) {
        return "contains one of <>\"|?*, which Windows does not allow in names";
    }
    for (size_t start = 0;;) {
        size_t end = path.find('/', start);
        if (const char* problem =
                nameProblem(path.substr(start, end - start), end == std::string::npos)) {
            return problem;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (isLauncherWorkFile(path, launcherName)) {
        return "is a name the launcher uses for its own files in the game folder";
    }
    return nullptr;
}
