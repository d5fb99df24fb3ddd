/*
 * Reads and writes the text that lists release keys and next roots. The first line must match
 * exactly; takeLine then handles each later line in any order and fills a local KeysText, while
 * two flags and nextThreshold record what was already seen. Rules that span lines, such as a
 * threshold within the number of next roots, wait until the last line is read, and the caller's
 * object is assigned after they hold.
 */
#include "protocol/KeysText.h"

#include <algorithm>

#include "protocol/SignatureText.h"
#include "protocol/TextLines.h"
#include "protocol/UtcTime.h"

static const char firstLine[] = "velmora-keys\t1";

// 1 to max, digits only, no leading zero.
static bool parseCount(const std::string& text, int64_t max, int64_t* value) {
    // Ten digits stay below 10^10, so the sum in the loop cannot overflow 64 bits; 2147483648 has
    // ten digits and falls to the max test instead.
    if (text.empty() || text.size() > 10 || text[0] == '0') {
        return false;
    }
    int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (number > max) {
        return false;
    }
    *value = number;
    return true;
}

// A key new to `role`.
static bool addKey(const std::string& text, std::vector<std::string>& role) {
    unsigned char point[publicKeyBytes];
    if (!parsePublicKeyText(text.data(), text.size(), point) ||
        std::find(role.begin(), role.end(), text) != role.end()) {
        return false;
    }
    role.push_back(text);
    return true;
}

static bool takeLine(const std::string& word, const std::string& value, KeysText& keys,
                     bool& hasVersion, bool& hasExpires, int64_t& nextThreshold) {
    if (word == "version") {
        int64_t version = 0;
        if (hasVersion || !parseCount(value, 2147483647, &version)) {
            return false;
        }
        hasVersion = true;
        keys.version = (int32_t)version;
        return true;
    }
    if (word == "expires") {
        if (hasExpires) {
            return false;
        }
        hasExpires = true;
        return parseUtcTime(value.data(), value.size(), &keys.expires);
    }
    if (word == "release") {
        return addKey(value, keys.releaseKeys);
    }
    if (word == "next-root") {
        return addKey(value, keys.nextRoots);
    }
    if (word == "next-threshold") {
        // Zero doubles as the mark for a line not seen yet, which works because parseCount never
        // yields 0.
        return nextThreshold == 0 && parseCount(value, 2147483647, &nextThreshold);
    }
    return false;
}

bool parseKeysText(const char* bytes, size_t size, KeysText* keys) {
    if (size > maxKeysTextBytes) {
        return false;
    }
    KeysText parsed;
    bool hasVersion = false;
    bool hasExpires = false;
    int64_t nextThreshold = 0;
    bool first = true;
    for (const std::string& line : textLines(bytes, size)) {
        if (first) {
            if (line != firstLine) {
                return false;
            }
            first = false;
            continue;
        }
        // The first TAB splits the line, so a further one stays in the value and is left to that
        // word's parser.
        size_t tab = line.find('\t');
        if (tab == std::string::npos ||
            !takeLine(line.substr(0, tab), line.substr(tab + 1), parsed, hasVersion, hasExpires,
                      nextThreshold)) {
            return false;
        }
    }
    // Next roots and a threshold come together or not at all: two roots with threshold 3 are
    // refused, as is a root with no threshold. A text without lines fails too, since first is
    // still true.
    if (first || !hasVersion || !hasExpires || parsed.releaseKeys.empty() ||
        (nextThreshold != 0) != !parsed.nextRoots.empty() ||
        nextThreshold > (int64_t)parsed.nextRoots.size()) {
        return false;
    }
    parsed.nextThreshold = (int)nextThreshold;
    *keys = parsed;
    return true;
}

std::string formatKeysText(const KeysText& keys) {
    std::string text = std::string(firstLine) + "\n";
    text += "version\t" + std::to_string(keys.version) + "\n";
    text += "expires\t" + formatUtcTime(keys.expires) + "\n";
    for (const std::string& key : keys.releaseKeys) {
        text += "release\t" + key + "\n";
    }
    for (const std::string& key : keys.nextRoots) {
        text += "next-root\t" + key + "\n";
    }
    if (!keys.nextRoots.empty()) {
        text += "next-threshold\t" + std::to_string(keys.nextThreshold) + "\n";
    }
    return text;
}
