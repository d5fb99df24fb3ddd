#include "update/KeysStateText.h"

#include <stdlib.h>

#include "protocol/SignatureText.h"
#include "protocol/TextLines.h"

static const char firstLine[] = "velmora-keys-state\t1";

std::string formatKeysState(const KeysState& state) {
    std::string text = std::string(firstLine) + "\nversion\t" + std::to_string(state.version) + "\n";
    if (state.rotated) {
        text += "root-threshold\t" + std::to_string(state.roots.threshold) + "\n";
        for (const std::string& key : state.roots.keys) {
            text += "root\t" + key + "\n";
        }
    }
    return text;
}

// Digits only, 0 to 2147483647.
static bool parseNumber(const std::string& text, int32_t* value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    long long number = atoll(text.c_str());
    if (number > 2147483647) {
        return false;
    }
    *value = (int32_t)number;
    return true;
}

bool parseKeysState(const char* text, size_t size, KeysState* state) {
    std::vector<std::string> lines = textLines(text, size);
    if (lines.size() < 2 || lines[0] != firstLine || lines[1].compare(0, 8, "version\t") != 0) {
        return false;
    }
    KeysState parsed;
    if (!parseNumber(lines[1].substr(8), &parsed.version)) {
        return false;
    }
    for (size_t i = 2; i < lines.size(); i++) {
        const std::string& line = lines[i];
        unsigned char point[publicKeyBytes];
        int32_t threshold = 0;
        if (i == 2 && line.compare(0, 15, "root-threshold\t") == 0 &&
            parseNumber(line.substr(15), &threshold) && threshold >= 1) {
            parsed.rotated = true;
            parsed.roots.threshold = threshold;
        } else if (i > 2 && parsed.rotated && line.compare(0, 5, "root\t") == 0 &&
                   parsePublicKeyText(line.data() + 5, line.size() - 5, point)) {
            parsed.roots.keys.push_back(line.substr(5));
        } else {
            return false;
        }
    }
    if (parsed.rotated && (int)parsed.roots.keys.size() < parsed.roots.threshold) {
        return false;
    }
    *state = parsed;
    return true;
}
