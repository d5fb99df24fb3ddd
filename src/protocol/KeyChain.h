// Whether a launcher takes a keys.txt: the threshold of its trusted roots
// signed it, it has not expired, its version is not below the one kept,
// and a file naming next roots carries their threshold too. The signatures
// come judged already (the crypto is the platform's), so that both the
// launcher and the publisher decide with this one rule.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "protocol/KeysSignatures.h"
#include "protocol/KeysText.h"

// Wrong clocks are forgiven this long past a keys.txt's expiry.
const int64_t keysExpiryGraceSeconds = 86400;

struct RootSet {
    std::vector<std::string> keys;  // key texts
    int threshold = 1;
};

// One line of the .sig: its key and whether its signature verifies.
struct JudgedSignature {
    std::string key;
    bool valid = false;
};

enum KeysVerdict {
    KeysAccepted,
    KeysBelowThreshold,      // too few distinct trusted roots signed it
    KeysExpired,             // past its expiry and the day of grace
    KeysOlderVersion,        // below the version this launcher keeps
    KeysNextBelowThreshold,  // names next roots without their threshold
};

struct KeysDecision {
    KeysVerdict verdict = KeysBelowThreshold;
    // Accepted with next roots: `roots` are those to trust from now on
    // (otherwise the trusted ones, unchanged).
    bool rotated = false;
    RootSet roots;
};

// Verifies one .sig line's signature with the key it names.
typedef bool (*KeySignatureVerifier)(const KeySignature& line, void* context);

// Judges the lines whose key is one of `counting` (the trusted roots and
// the next ones): each such key's lines until one verifies; the others
// count for nothing and cost no verification.
std::vector<JudgedSignature> judgeKeySignatures(const std::vector<KeySignature>& lines,
                                                const std::vector<std::string>& counting,
                                                KeySignatureVerifier verify, void* context);

// How many distinct keys of `keys` made a valid signature.
int validSignaturesBy(const std::vector<JudgedSignature>& signatures,
                      const std::vector<std::string>& keys);

KeysDecision checkKeyChain(const KeysText& keys, const std::vector<JudgedSignature>& signatures,
                           const RootSet& trusted, int32_t keptVersion, int64_t now);

// A few words for the publisher's messages and the launcher's log.
const char* keysVerdictText(KeysVerdict verdict);
