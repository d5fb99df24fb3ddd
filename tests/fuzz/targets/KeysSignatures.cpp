// launcher/keys.txt.sig: every line it takes names a key that parses, and
// the lines written again read back as the same keys and signatures.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "protocol/KeysSignatures.h"

// Parses the input, writes the parsed lines into one text, parses that text again and compares the
// two lists index by index, so a changed order or a dropped duplicate fails too. Input the parser
// refuses ends the run with nothing checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<KeySignature> lines;
    if (!parseKeysSignatureFile((const char*)data, size, &lines)) {
        return 0;
    }
    FUZZ_CHECK(!lines.empty() && size <= maxKeysSignatureFileBytes);
    std::string written;
    for (const KeySignature& line : lines) {
        unsigned char point[publicKeyBytes];
        FUZZ_CHECK(parsePublicKeyText(line.key.data(), line.key.size(), point));
        written += formatKeysSignatureLine(line);
    }
    std::vector<KeySignature> again;
    // Text over the size limit need not parse: the left side then holds, the parser is not called,
    // and the run ends below with nothing to compare.
    FUZZ_CHECK(written.size() > maxKeysSignatureFileBytes ||
               parseKeysSignatureFile(written.data(), written.size(), &again));
    if (written.size() > maxKeysSignatureFileBytes) {
        return 0;
    }
    // Equal counts keep again[i] within bounds in the loop.
    FUZZ_CHECK(again.size() == lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        FUZZ_CHECK(again[i].key == lines[i].key);
        FUZZ_CHECK(memcmp(again[i].signature, lines[i].signature, signatureBytes) == 0);
    }
    return 0;
}
