// launcher/keys.txt.sig: one line per signature, each naming its key:
// "velmora-signature-2 <public key text> <base64 of r || s>" LF (CR LF read
// the same; the last line may go without). The signed message is that of
// every signed text (SignatureText.h).
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "protocol/SignatureText.h"

// Longer files are refused without being read to their end.
const size_t maxKeysSignatureFileBytes = 4096;

struct KeySignature {
    std::string key;  // the key's text, as keygen prints it
    unsigned char signature[signatureBytes];
};

// False when any line is not such a line, or the file is empty or too long.
bool parseKeysSignatureFile(const char* bytes, size_t size, std::vector<KeySignature>* lines);
std::string formatKeysSignatureLine(const KeySignature& line);
