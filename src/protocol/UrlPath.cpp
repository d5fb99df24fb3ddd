/*
 * Writes a path in percent-encoded form and measures that form. Both functions use the same two
 * character tests, so the measured length matches what the encoder writes; a change to one must go
 * into the other.
 */
#include "protocol/UrlPath.h"

static bool isSeparator(unsigned char c) {
    return c == '/' || c == '\\';
}

// RFC 3986's unreserved characters, which no server reads as anything else.
static bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == '~';
}

bool encodeUrlPath(const char* path, char* encoded, size_t capacity) {
    static const char hexDigits[] = "0123456789ABCDEF";
    if (capacity == 0) {
        return false;
    }
    size_t length = 0;
    // Read as unsigned, so that bytes from 0x80 up give hexDigits an index of 0 to 15.
    for (const unsigned char* p = (const unsigned char*)path; *p; p++) {
        if (length + 5 > capacity) {
            // What was written so far has no terminator.
            return false;
        }
        unsigned char c = *p;
        if (isSeparator(c)) {
            encoded[length++] = '/';
        } else if (isUnreserved(c)) {
            encoded[length++] = (char)c;
        } else {
            encoded[length++] = '%';
            encoded[length++] = hexDigits[c >> 4];
            encoded[length++] = hexDigits[c & 15];
        }
    }
    encoded[length] = 0;
    return true;
}

size_t encodedPathLength(const std::string& path) {
    size_t length = 0;
    for (unsigned char c : path) {
        // "a b" measures 1 + 3 + 1 = 5, as in "a%20b".
        length += isSeparator(c) || isUnreserved(c) ? 1 : 3;
    }
    return length;
}
