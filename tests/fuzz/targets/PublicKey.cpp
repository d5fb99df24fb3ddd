// A public key's text: only the one text keygen writes for a point is
// taken, and only for an uncompressed point.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "protocol/SignatureText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    unsigned char point[publicKeyBytes];
    unsigned char decoded[publicKeyBytes];
    bool parsed = parsePublicKeyText(text, size, point);
    bool base64 = decodeBase64Exact(text, size, decoded, publicKeyBytes);
    FUZZ_CHECK(parsed == (base64 && decoded[0] == 0x04));
    if (!parsed) {
        return 0;
    }
    FUZZ_CHECK(formatPublicKeyText(point) == std::string(text, size));
    FUZZ_CHECK(memcmp(point, decoded, publicKeyBytes) == 0);
    return 0;
}
