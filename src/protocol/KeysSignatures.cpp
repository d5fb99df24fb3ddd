/*
 * Turns the keys signature file into key and signature pairs and back. Parsing is all or nothing:
 * the lines collect in a local vector that replaces the caller's once each of them has passed, so
 * a refusal leaves the caller's vector untouched. Formatting checks nothing and relies on its
 * caller for a usable key text.
 */
#include "protocol/KeysSignatures.h"

#include "protocol/TextLines.h"

static const char linePrefix[] = "velmora-signature-2 ";

static bool parseLine(const std::string& line, KeySignature* parsed) {
    size_t prefixLength = sizeof(linePrefix) - 1;
    if (line.compare(0, prefixLength, linePrefix) != 0) {
        return false;
    }
    size_t space = line.find(' ', prefixLength);
    if (space == std::string::npos) {
        return false;
    }
    parsed->key = line.substr(prefixLength, space - prefixLength);
    // Receives the decoded key, which is then dropped: decoding here serves to check the text.
    unsigned char point[publicKeyBytes];
    return parsePublicKeyText(parsed->key.data(), parsed->key.size(), point) &&
           decodeBase64Exact(line.data() + space + 1, line.size() - space - 1,
                             parsed->signature, signatureBytes);
}

bool parseKeysSignatureFile(const char* bytes, size_t size, std::vector<KeySignature>* lines) {
    if (size == 0 || size > maxKeysSignatureFileBytes) {
        return false;
    }
    std::vector<KeySignature> parsed;
    for (const std::string& line : textLines(bytes, size)) {
        KeySignature signature;
        if (!parseLine(line, &signature)) {
            return false;
        }
        parsed.push_back(signature);
    }
    *lines = parsed;
    return true;
}

std::string formatKeysSignatureLine(const KeySignature& line) {
    return linePrefix + line.key + " " + encodeBase64(line.signature, signatureBytes) + "\n";
}
