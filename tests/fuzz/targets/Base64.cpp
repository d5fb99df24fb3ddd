// Base64 of any length: a text that decodes is the one encodeBase64 writes
// for its bytes, and any bytes encoded decode back to themselves.
#include <stdint.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "protocol/SignatureText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte is the length the caller expects, the rest the text.
    size_t expected = data[0];
    const char* text = (const char*)data + 1;
    size_t length = size - 1;
    // Exactly as many bytes as asked for: a write past them is a fault.
    std::vector<unsigned char> out(expected);
    if (decodeBase64Exact(text, length, out.data(), expected)) {
        FUZZ_CHECK(encodeBase64(out.data(), expected) == std::string(text, length));
    }
    std::string encoded = encodeBase64((const unsigned char*)text, length);
    FUZZ_CHECK(encoded.size() == (length + 2) / 3 * 4);
    std::vector<unsigned char> back(length);
    FUZZ_CHECK(decodeBase64Exact(encoded.data(), encoded.size(), back.data(), length));
    FUZZ_CHECK(std::string((const char*)back.data(), length) == std::string(text, length));
    return 0;
}
