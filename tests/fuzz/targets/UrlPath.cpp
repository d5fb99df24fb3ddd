// URL path escaping: into a buffer of exactly the capacity given, the form
// is written whole or refused as the rule says, is as long as
// encodedPathLength counts, and decodes back to the path.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "protocol/UrlPath.h"

static bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == '~';
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The bytes a server reads from the form; false on anything but
// unreserved characters, "/" and upper-case escapes.
static bool decode(const char* encoded, std::string& path) {
    for (const char* at = encoded; *at; at++) {
        if (isUnreserved(*at) || *at == '/') {
            path += *at;
            continue;
        }
        if (*at != '%' || hexValue(at[1]) < 0 || hexValue(at[2]) < 0) {
            return false;
        }
        path += (char)(hexValue(at[1]) * 16 + hexValue(at[2]));
        at += 2;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    size_t capacity = takeU16(input) % 4096;
    std::string path((const char*)input.at, input.left);
    path = path.c_str();
    std::vector<char> encoded(capacity);
    bool fits = encodeUrlPath(path.c_str(), encoded.data(), capacity);
    size_t length = encodedPathLength(path);
    // The last byte is taken while the form so far leaves room for an
    // escape and the terminator.
    size_t lastByte = path.empty() ? 0 : path.size() - 1;
    size_t before = encodedPathLength(path.substr(0, lastByte));
    FUZZ_CHECK(fits == (path.empty() ? capacity >= 1 : before + 5 <= capacity));
    if (!fits) {
        return 0;
    }
    FUZZ_CHECK(strlen(encoded.data()) == length && length < capacity);
    std::string decoded;
    FUZZ_CHECK(decode(encoded.data(), decoded));
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    FUZZ_CHECK(decoded == path);
    return 0;
}
