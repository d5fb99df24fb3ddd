/*
 * Turns the keys state into tab-separated lines and back, in a fixed order: header, version,
 * optional threshold with its roots, then proofs. The parser is strict, so one unknown or
 * misplaced line refuses the whole text. It fills a local state and copies it out at the end,
 * which leaves the caller's state untouched on failure.
 */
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
    for (const KeysProof& proof : state.proofs) {
        text += "proof\t" +
                encodeBase64((const unsigned char*)proof.text.data(), proof.text.size()) + "\t" +
                encodeBase64((const unsigned char*)proof.signature.data(),
                             proof.signature.size()) +
                "\n";
    }
    return text;
}

// Digits only, 0 to 2147483647.
static bool parseNumber(const std::string& text, int32_t* value) {
    // Ten digits at most keep atoll from overflowing; 2147483648 passes here and is refused by the
    // comparison below.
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

// Standard base64 of any length; false on anything decodeBase64Exact refuses.
static bool decodeBase64Bytes(const std::string& text, std::string* bytes) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    // Every four characters stand for three bytes, less one for each final "=": eight characters
    // ending in "==" give 6 - 2 = 4 bytes.
    size_t padding = (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=');
    bytes->assign(text.size() / 4 * 3 - padding, '\0');
    return !bytes->empty() &&
           decodeBase64Exact(text.data(), text.size(), (unsigned char*)&(*bytes)[0],
                             bytes->size());
}

// "proof TAB text TAB signature", both base64.
static bool parseProof(const std::string& line, KeysProof* proof) {
    // On a line shorter than the prefix the search finds nothing, and the checks below stop before
    // any substr.
    size_t tab = line.find('\t', 6);
    return line.compare(0, 6, "proof\t") == 0 && tab != std::string::npos &&
           decodeBase64Bytes(line.substr(6, tab - 6), &proof->text) &&
           decodeBase64Bytes(line.substr(tab + 1), &proof->signature);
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
        KeysProof proof;
        // A ninth proof fails this test and ends in the refusal below, as does any other line
        // after the first proof.
        if (parseProof(line, &proof) && parsed.proofs.size() < maxKeysProofs) {
            parsed.proofs.push_back(proof);
        } else if (!parsed.proofs.empty()) {
            return false;
        } else if (i == 2 && line.compare(0, 15, "root-threshold\t") == 0 &&
            parseNumber(line.substr(15), &threshold) && threshold >= 1) {
            parsed.rotated = true;
            parsed.roots.threshold = threshold;
        } else if (i > 2 && parsed.rotated && line.compare(0, 5, "root\t") == 0 &&
                   parsePublicKeyText(line.data() + 5, line.size() - 5, point)) {
            // The decoded point only proves that the key is well formed; the text itself is kept.
            parsed.roots.keys.push_back(line.substr(5));
        } else {
            return false;
        }
    }
    // A threshold of 2 with a single root could never be met, so such a state is refused.
    if (parsed.rotated && (int)parsed.roots.keys.size() < parsed.roots.threshold) {
        return false;
    }
    *state = parsed;
    return true;
}
