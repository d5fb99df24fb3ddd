// The chain check: which keys.txt a launcher takes, judged from the
// signatures' keys and validity, its roots, the kept version and the time.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "protocol/KeyChain.h"
#include "protocol/SignatureText.h"
#include "RandomBytes.h"

namespace {

// A byte 4 and 64 more have the layout of an uncompressed elliptic curve point. Random bytes will
// hardly be a point on the curve, but these tests verify no real signature: the keys serve as
// distinct texts, one for each seed.
std::string keyText(uint64_t seed) {
    std::string point = std::string(1, '\x04') + randomBytes(64, seed);
    return formatPublicKeyText((const unsigned char*)point.data());
}

const std::string R1 = keyText(101), R2 = keyText(102), R3 = keyText(103);
const std::string N1 = keyText(201), N2 = keyText(202);
const std::string Release = keyText(301), Stranger = keyText(401);

// Counted in seconds, like the day of grace of 86400 in the cases below.
const int64_t expiry = 1900000000;

// Sets no next roots, so the file asks for no rotation. The other two builders start from it.
KeysText keysFile(int32_t version) {
    KeysText keys;
    keys.version = version;
    keys.expires = expiry;
    keys.releaseKeys = {Release};
    return keys;
}

KeysText keysExpiring(int64_t expires) {
    KeysText keys = keysFile(5);
    keys.expires = expires;
    return keys;
}

KeysText rotatingFile() {
    KeysText keys = keysFile(5);
    keys.nextRoots = {N1, N2};
    keys.nextThreshold = 2;
    return keys;
}

JudgedSignature good(const std::string& key) {
    return {key, true};
}

JudgedSignature bad(const std::string& key) {
    return {key, false};
}

RootSet roots(std::vector<std::string> keys, int threshold) {
    RootSet set;
    set.keys = keys;
    set.threshold = threshold;
    return set;
}

}  // namespace

TEST(KeyChain, TakesOnlyWhatTheTrustedRootsVouchFor) {
    const struct {
        const char* why;
        KeysText keys;
        // A repeated key counts once: three valid signatures of R1 are still one root against a
        // threshold of 2.
        std::vector<JudgedSignature> signatures;
        RootSet trusted;
        // A file below this version is refused, but the same version is taken again: with 5 kept,
        // version 5 passes and 4 does not.
        int32_t keptVersion;
        // Up to and including expiry + 86400 the file is taken; at expiry + 86401 it has expired.
        // The INT64_MIN and INT64_MAX cases guard the arithmetic, because a plain now - expires
        // would overflow with them.
        int64_t now;
        // Tells which side falls short: KeysBelowThreshold stands for the trusted roots,
        // KeysNextBelowThreshold for the next roots when the trusted ones have signed in
        // sufficient number.
        KeysVerdict verdict;
    } cases[] = {
        {"valid, one of one", keysFile(5), {good(R1)}, roots({R1}, 1), 0, expiry - 10,
         KeysAccepted},
        {"valid, two of three", keysFile(5), {good(R3), bad(R2), good(R1)},
         roots({R1, R2, R3}, 2), 4, expiry, KeysAccepted},
        {"below the threshold", keysFile(5), {good(R1), bad(R2)}, roots({R1, R2, R3}, 2), 0,
         expiry - 10, KeysBelowThreshold},
        {"no signature", keysFile(5), {}, roots({R1}, 1), 0, expiry - 10, KeysBelowThreshold},
        {"one root repeated to reach the threshold", keysFile(5), {good(R1), good(R1), good(R1)},
         roots({R1, R2, R3}, 2), 0, expiry - 10, KeysBelowThreshold},
        {"an unknown key's valid signature", keysFile(5), {good(Stranger), good(R1)},
         roots({R1, R2}, 2), 0, expiry - 10, KeysBelowThreshold},
        {"a release key cannot sign its own list", keysFile(5), {good(Release)}, roots({R1}, 1),
         0, expiry - 10, KeysBelowThreshold},
        {"a threshold of 0 takes nothing unsigned", keysFile(5), {}, roots({R1}, 0), 0,
         expiry - 10, KeysBelowThreshold},
        {"expired, within the day of grace", keysFile(5), {good(R1)}, roots({R1}, 1), 0,
         expiry + 86400, KeysAccepted},
        {"expired, past the day of grace", keysFile(5), {good(R1)}, roots({R1}, 1), 0,
         expiry + 86401, KeysExpired},
        {"expired, by a clock as far ahead as it goes", keysExpiring(INT64_MIN), {good(R1)},
         roots({R1}, 1), 0, INT64_MAX, KeysExpired},
        {"not expired, by a clock as far behind as it goes", keysExpiring(INT64_MAX),
         {good(R1)}, roots({R1}, 1), 0, INT64_MIN, KeysAccepted},
        {"the kept version again", keysFile(5), {good(R1)}, roots({R1}, 1), 5, expiry - 10,
         KeysAccepted},
        {"a lower version replayed", keysFile(4), {good(R1)}, roots({R1}, 1), 5, expiry - 10,
         KeysOlderVersion},
        {"rotation with both thresholds", rotatingFile(), {good(R1), good(N1), good(N2)},
         roots({R1, R2}, 1), 0, expiry - 10, KeysAccepted},
        {"rotation without the old roots' threshold", rotatingFile(),
         {bad(R1), good(N1), good(N2)}, roots({R1, R2}, 1), 0, expiry - 10, KeysBelowThreshold},
        {"rotation without the new roots' threshold", rotatingFile(),
         {good(R1), good(N1), bad(N2)}, roots({R1, R2}, 1), 0, expiry - 10,
         KeysNextBelowThreshold},
        {"rotation with a new root repeated", rotatingFile(), {good(R1), good(N1), good(N1)},
         roots({R1, R2}, 1), 0, expiry - 10, KeysNextBelowThreshold},
        {"rotation with old roots only", rotatingFile(), {good(R1), good(R2)},
         roots({R1, R2}, 2), 0, expiry - 10, KeysNextBelowThreshold},
    };
    for (const auto& c : cases) {
        KeysDecision decision =
            checkKeyChain(c.keys, c.signatures, c.trusted, c.keptVersion, c.now);
        EXPECT_EQ(c.verdict, decision.verdict) << c.why;
    }
}

TEST(KeyChain, ARotationHandsOverTheNextRootsOnlyWhenTaken) {
    RootSet trusted = roots({R1, R2}, 2);
    // Version 3 is above the kept 0 and the time 0 is long before the expiry, so the signatures
    // decide. With no next roots the decision gives back the trusted keys and threshold, so after
    // an accepted file its roots are the set to go on with, rotated or not.
    KeysDecision decision = checkKeyChain(keysFile(3), {good(R1), good(R2)}, trusted, 0, 0);
    ASSERT_EQ(KeysAccepted, decision.verdict);
    EXPECT_FALSE(decision.rotated);
    EXPECT_EQ(trusted.keys, decision.roots.keys);
    EXPECT_EQ(2, decision.roots.threshold);

    KeysText rotating = rotatingFile();
    // One next root is now enough, so N2 signs alone. The new set still holds both N1 and N2, as
    // the file names them, not just the one that signed.
    rotating.nextThreshold = 1;
    decision = checkKeyChain(rotating, {good(R1), good(R2), good(N2)}, trusted, 0, 0);
    ASSERT_EQ(KeysAccepted, decision.verdict);
    EXPECT_TRUE(decision.rotated);
    EXPECT_EQ((std::vector<std::string>{N1, N2}), decision.roots.keys);
    EXPECT_EQ(1, decision.roots.threshold);

    // From then on the old roots alone vouch for nothing.
    decision = checkKeyChain(keysFile(6), {good(R1), good(R2)}, roots({N1, N2}, 1), 5, 0);
    EXPECT_EQ(KeysBelowThreshold, decision.verdict);
    decision = checkKeyChain(keysFile(6), {good(N1)}, roots({N1, N2}, 1), 5, 0);
    EXPECT_EQ(KeysAccepted, decision.verdict);
}

TEST(KeyChain, CountsEachKeyOnceAndOnlyItsValidSignatures) {
    std::vector<JudgedSignature> signatures = {good(R1), bad(R2), good(R1), good(R3),
                                               good(Stranger), bad(R1)};
    // R1 and R3 count. The second valid signature of R1 adds nothing and its later invalid one
    // takes nothing away; R2 has only an invalid one, and the stranger is not among the keys asked
    // for.
    EXPECT_EQ(2, validSignaturesBy(signatures, {R1, R2, R3}));
    EXPECT_EQ(0, validSignaturesBy(signatures, {R2}));
    EXPECT_EQ(0, validSignaturesBy({}, {R1}));
}

namespace {

// Verifies as the table says, counting the calls per key.
struct FakeVerifier {
    std::vector<std::pair<std::string, bool>> answers;  // in the lines' order
    std::vector<std::string> asked;
};

// The nth call gets the nth answer, whichever key it is for; the test compares the keys afterwards
// through asked. Calls beyond the table fail. The index must be taken before the push, which
// lengthens asked.
bool fakeVerify(const KeySignature& line, void* context) {
    FakeVerifier* verifier = (FakeVerifier*)context;
    size_t at = verifier->asked.size();
    verifier->asked.push_back(line.key);
    return at < verifier->answers.size() && verifier->answers[at].second;
}

KeySignature lineBy(const std::string& key) {
    KeySignature line;
    line.key = key;
    memset(line.signature, 1, signatureBytes);
    return line;
}

}  // namespace

TEST(KeyChain, JudgesOnlyTheLinesOfKeysThatCountUntilEachVerifies) {
    std::vector<KeySignature> lines = {lineBy(Stranger), lineBy(R1), lineBy(R2), lineBy(R1),
                                       lineBy(R2), lineBy(N1), lineBy(R1)};
    FakeVerifier verifier;
    // R1 valid first time; R2 invalid, then valid; N1 invalid.
    verifier.answers = {{R1, true}, {R2, false}, {R2, true}, {N1, false}};
    std::vector<JudgedSignature> judged =
        judgeKeySignatures(lines, {R1, R2, N1}, fakeVerify, &verifier);
    // Seven lines lead to four calls: the stranger's is skipped, R1 is not asked again once it has
    // verified, and R2 is asked a second time because its first signature failed.
    EXPECT_EQ((std::vector<std::string>{R1, R2, R2, N1}), verifier.asked);
    EXPECT_EQ(2, validSignaturesBy(judged, {R1, R2}));
    // N1's only signature failed and the stranger's was not verified, so neither adds to the
    // count.
    EXPECT_EQ(0, validSignaturesBy(judged, {N1, Stranger}));
}
