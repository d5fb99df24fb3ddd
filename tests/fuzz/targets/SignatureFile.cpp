// A .sig file: one text per signature. What is read, written again, is the
// same text (up to its line end) and reads back the same signature.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "protocol/SignatureText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char signature[signatureBytes];
    if (!parseSignatureFile((const char*)data, size, signature)) {
        return 0;
    }
    std::string text((const char*)data, size);
    std::string written = formatSignatureFile(signature);
    std::string body = written.substr(0, written.size() - 1);
    FUZZ_CHECK(text == body || text == body + "\n" || text == body + "\r\n");
    unsigned char again[signatureBytes];
    FUZZ_CHECK(parseSignatureFile(written.data(), written.size(), again));
    FUZZ_CHECK(memcmp(signature, again, signatureBytes) == 0);
    return 0;
}
