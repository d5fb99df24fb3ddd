// The rule that takes a keys.txt, on cases built from the bytes: a pool of
// keys, trusted and next roots picked from it, and .sig lines each naming
// one key with a signature that verifies or not. Whatever the lines, it
// never accepts below a threshold, counts a key once however often it
// signs, and never takes an expired file or one below the kept version.
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "../FuzzInput.h"
#include "protocol/KeyChain.h"

static const int poolSize = 6;

static std::string poolKey(uint32_t index) {
    return "key" + std::to_string(index % poolSize);
}

static std::vector<std::string> pickKeys(uint32_t mask) {
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < poolSize; i++) {
        if (mask & (1u << i)) {
            keys.push_back(poolKey(i));
        }
    }
    return keys;
}

struct Verifications {
    std::vector<std::string> keys;  // in the order asked
    std::vector<bool> results;
};

// A line's signature verifies when its first byte is odd.
static bool verifyByFirstByte(const KeySignature& line, void* context) {
    bool valid = line.signature[0] & 1;
    ((Verifications*)context)->keys.push_back(line.key);
    ((Verifications*)context)->results.push_back(valid);
    return valid;
}

static bool contains(const std::vector<std::string>& keys, const std::string& key) {
    for (const std::string& k : keys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

// The distinct keys of `among` that have a line that verifies.
static int keysSigning(const std::vector<KeySignature>& lines,
                       const std::vector<std::string>& among) {
    std::set<std::string> signing;
    for (const KeySignature& line : lines) {
        if ((line.signature[0] & 1) && contains(among, line.key)) {
            signing.insert(line.key);
        }
    }
    return (int)signing.size();
}

static int64_t takeI64(FuzzInput& input) {
    uint64_t low = takeU32(input);
    return (int64_t)(low | (uint64_t)takeU32(input) << 32);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input = {data, size};
    RootSet trusted;
    trusted.keys = pickKeys(takeByte(input));
    trusted.threshold = (int)(takeByte(input) % 8) - 1;
    KeysText keys;
    keys.releaseKeys.push_back("release");
    keys.nextRoots = pickKeys(takeByte(input));
    keys.nextThreshold = (int)(takeByte(input) % 8) - 1;
    keys.version = (int32_t)takeU32(input);
    int32_t keptVersion = (int32_t)takeU32(input);
    keys.expires = takeI64(input);
    int64_t now = takeI64(input);

    std::vector<KeySignature> lines;
    while (input.left > 0) {
        KeySignature line = {};
        uint32_t byte = takeByte(input);
        line.key = poolKey(byte >> 1);
        line.signature[0] = (unsigned char)(byte & 1);
        lines.push_back(line);
    }

    std::vector<std::string> counting = trusted.keys;
    counting.insert(counting.end(), keys.nextRoots.begin(), keys.nextRoots.end());
    Verifications asked;
    std::vector<JudgedSignature> judged =
        judgeKeySignatures(lines, counting, verifyByFirstByte, &asked);
    // Only counting keys cost a verification, and none once it has verified.
    std::set<std::string> verified;
    for (size_t i = 0; i < asked.keys.size(); i++) {
        FUZZ_CHECK(contains(counting, asked.keys[i]) && verified.count(asked.keys[i]) == 0);
        if (asked.results[i]) {
            verified.insert(asked.keys[i]);
        }
    }
    FUZZ_CHECK(validSignaturesBy(judged, trusted.keys) == keysSigning(lines, trusted.keys));
    FUZZ_CHECK(validSignaturesBy(judged, keys.nextRoots) == keysSigning(lines, keys.nextRoots));

    KeysDecision decision = checkKeyChain(keys, judged, trusted, keptVersion, now);
    if (decision.verdict == KeysAccepted) {
        FUZZ_CHECK(trusted.threshold >= 1 && keysSigning(lines, trusted.keys) >= trusted.threshold);
        FUZZ_CHECK(now <= keys.expires || (uint64_t)now - (uint64_t)keys.expires <=
                                                (uint64_t)keysExpiryGraceSeconds);
        FUZZ_CHECK(keys.version >= keptVersion);
        FUZZ_CHECK(decision.rotated == !keys.nextRoots.empty());
        if (decision.rotated) {
            FUZZ_CHECK(keys.nextThreshold >= 1 &&
                       keysSigning(lines, keys.nextRoots) >= keys.nextThreshold);
            FUZZ_CHECK(decision.roots.keys == keys.nextRoots &&
                       decision.roots.threshold == keys.nextThreshold);
        }
    }
    if (!decision.rotated) {
        FUZZ_CHECK(decision.roots.keys == trusted.keys &&
                   decision.roots.threshold == trusted.threshold);
    }

    // Every line twice over changes nothing: a key counts once.
    std::vector<KeySignature> twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    Verifications again;
    std::vector<JudgedSignature> judgedTwice =
        judgeKeySignatures(twice, counting, verifyByFirstByte, &again);
    FUZZ_CHECK(checkKeyChain(keys, judgedTwice, trusted, keptVersion, now).verdict ==
               decision.verdict);
    return 0;
}
