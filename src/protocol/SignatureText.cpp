/*
 * Turns keys and signatures into text and back. Both parsers rest on decodeBase64Exact, which
 * takes one spelling per value and one length, and both formatters on encodeBase64, so encoded
 * bytes decode to themselves. Output buffers belong to the caller and must hold publicKeyBytes or
 * signatureBytes.
 */
#include "protocol/SignatureText.h"

#include <string.h>

static const char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static const char signaturePrefix[] = "velmora-signature-1 ";

static int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// On false, out may already hold the groups decoded before the bad one.
bool decodeBase64Exact(const char* text, size_t length, unsigned char* out, size_t expected) {
    size_t groups = (expected + 2) / 3;
    if (length != groups * 4) {
        return false;
    }
    // Zero to two "=": 64 bytes take 22 groups, 88 characters, and leave 66 - 64 = 2; 65 bytes
    // leave 1.
    size_t padding = groups * 3 - expected;
    size_t written = 0;
    for (size_t g = 0; g < groups; g++) {
        const char* group = text + g * 4;
        bool last = g + 1 == groups;
        unsigned value = 0;
        for (size_t i = 0; i < 4; i++) {
            bool padded = last && i >= 4 - padding;
            // "=" counts as digit 0 in the padded places; elsewhere base64Value refuses it.
            int digit = padded ? (group[i] == '=' ? 0 : -1) : base64Value(group[i]);
            if (digit < 0) {
                return false;
            }
            value = value << 6 | (unsigned)digit;
        }
        // The bits that padding leaves over must be zero: one text per value.
        if (last && padding > 0 && (value & ((1u << (8 * padding)) - 1)) != 0) {
            return false;
        }
        for (size_t i = 0; i < 3 && written < expected; i++) {
            out[written++] = (unsigned char)(value >> (16 - 8 * i));
        }
    }
    return true;
}

std::string encodeBase64(const unsigned char* bytes, size_t count) {
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        size_t have = count - i < 3 ? count - i : 3;
        unsigned value = (unsigned)bytes[i] << 16;
        if (have > 1) {
            value |= (unsigned)bytes[i + 1] << 8;
        }
        if (have > 2) {
            value |= bytes[i + 2];
        }
        for (size_t k = 0; k < 4; k++) {
            // n bytes fill n + 1 digits: the single byte 04 gives "BA==".
            text += k <= have ? base64Alphabet[(value >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

bool parsePublicKeyText(const char* text, size_t length, unsigned char* point) {
    return decodeBase64Exact(text, length, point, publicKeyBytes) && point[0] == 0x04;
}

std::string formatPublicKeyText(const unsigned char* point) {
    return encodeBase64(point, publicKeyBytes);
}

bool parseSignatureFile(const char* bytes, size_t size, unsigned char* signature) {
    size_t prefixLength = sizeof(signaturePrefix) - 1;
    if (size < prefixLength || memcmp(bytes, signaturePrefix, prefixLength) != 0) {
        return false;
    }
    size_t end = size;
    // One line end at most is dropped; further ones reach the decoder and fail its length check.
    // The prefix ends in a space, so end cannot fall below prefixLength and the subtraction cannot
    // wrap.
    if (end > 0 && bytes[end - 1] == '\n') {
        end--;
        if (end > 0 && bytes[end - 1] == '\r') {
            end--;
        }
    }
    return decodeBase64Exact(bytes + prefixLength, end - prefixLength, signature, signatureBytes);
}

std::string formatSignatureFile(const unsigned char* signature) {
    return signaturePrefix + encodeBase64(signature, signatureBytes) + "\n";
}

std::string signedMessagePrefix(const char* resourceName) {
    std::string prefix("Velmora signature 1", 19);
    // Appended as a character, since a zero inside a literal would end the text. The zeros fix
    // where the name stops and the resource's bytes begin.
    prefix += '\0';
    prefix += resourceName;
    prefix += '\0';
    return prefix;
}
