/*
 * Decides whether a keys file is accepted and which root keys are trusted afterwards.
 * judgeKeySignatures first runs the caller's verifier over the signature lines that matter;
 * checkKeyChain then works on those results alone, without any cryptography. For a rotation to
 * pass, the signatures must have been judged with both the trusted and the next roots in
 * `counting`.
 */
#include "protocol/KeyChain.h"

#include <algorithm>

static bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::vector<JudgedSignature> judgeKeySignatures(const std::vector<KeySignature>& lines,
                                                const std::vector<std::string>& counting,
                                                KeySignatureVerifier verify, void* context) {
    std::vector<JudgedSignature> judged;
    std::vector<std::string> valid;
    for (const KeySignature& line : lines) {
        // A key is dropped once it has verified, but a failed line does not block a later one.
        // Lines A bad, A good, A good, X with only A counting cost two verifications and give two
        // entries, one invalid and one valid.
        if (!contains(counting, line.key) || contains(valid, line.key)) {
            continue;
        }
        JudgedSignature signature;
        signature.key = line.key;
        signature.valid = verify(line, context);
        if (signature.valid) {
            valid.push_back(line.key);
        }
        judged.push_back(signature);
    }
    return judged;
}

int validSignaturesBy(const std::vector<JudgedSignature>& signatures,
                      const std::vector<std::string>& keys) {
    std::vector<std::string> counted;
    for (const JudgedSignature& signature : signatures) {
        // Distinct keys are counted, so neither repeated signatures nor a key listed twice in
        // `keys` can raise the number.
        if (signature.valid && contains(keys, signature.key) && !contains(counted, signature.key)) {
            counted.push_back(signature.key);
        }
    }
    return (int)counted.size();
}

// A threshold below 1 would let an unsigned file through.
static bool reaches(const std::vector<JudgedSignature>& signatures, const RootSet& roots) {
    return roots.threshold >= 1 && validSignaturesBy(signatures, roots.keys) >= roots.threshold;
}

// Past the expiry and the day of grace. The difference is taken unsigned,
// where it is exact for any two times, however far apart.
static bool expiredAt(int64_t expires, int64_t now) {
    // `now > expires` has to come first: with now 5 and expires 10 the unsigned difference would
    // wrap to a huge value. Exactly 86400 seconds past the expiry still passes, 86401 does not.
    return now > expires && (uint64_t)now - (uint64_t)expires > (uint64_t)keysExpiryGraceSeconds;
}

KeysDecision checkKeyChain(const KeysText& keys, const std::vector<JudgedSignature>& signatures,
                           const RootSet& trusted, int32_t keptVersion, int64_t now) {
    KeysDecision decision;
    // Set before any check, so each refusal hands back the trusted roots unchanged.
    decision.roots = trusted;
    // Signatures come first because expiry, version and next roots mean nothing until the trusted
    // roots vouch for them. The first failing check gives the verdict.
    if (!reaches(signatures, trusted)) {
        decision.verdict = KeysBelowThreshold;
        return decision;
    }
    if (expiredAt(keys.expires, now)) {
        decision.verdict = KeysExpired;
        return decision;
    }
    // An equal version passes, so the same file can be checked again: with 5 kept, 4 is refused
    // and 5 is not.
    if (keys.version < keptVersion) {
        decision.verdict = KeysOlderVersion;
        return decision;
    }
    if (!keys.nextRoots.empty()) {
        RootSet next;
        next.keys = keys.nextRoots;
        next.threshold = keys.nextThreshold;
        // The same signatures are counted again for the new set, so a key in both sets counts in
        // both. With trusted A, B and next B, C, each at threshold 2, signatures by A, B and C
        // suffice.
        if (!reaches(signatures, next)) {
            decision.verdict = KeysNextBelowThreshold;
            return decision;
        }
        decision.rotated = true;
        decision.roots = next;
    }
    decision.verdict = KeysAccepted;
    return decision;
}

const char* keysVerdictText(KeysVerdict verdict) {
    switch (verdict) {
    case KeysAccepted:
        return "accepted";
    case KeysBelowThreshold:
        return "not signed by enough trusted root keys";
    case KeysExpired:
        return "expired";
    case KeysOlderVersion:
        return "older than the keys version already taken";
    case KeysNextBelowThreshold:
        return "not signed by enough of the next root keys it names";
    }
    // Reached only by a value outside the enumerators.
    return "refused";
}
