/*
 * Decides which release keys a run trusts beyond the built-in ones. takeReleaseKeys rebuilds the
 * trusted roots from the built-in ones and the kept rotations, then fetches keys.txt with
 * keysTextSigned as its check, which passes the bytes to keysTextTaken. The KeysJudgement carries
 * the trusted roots and kept version in, and the accepted keys, decision and signed bytes out.
 * From these the run gets its keys and the state for later runs is updated.
 */
#include "update/RunKeys.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "net/Signature.h"
#include "protocol/KeysSignatures.h"
#include "protocol/ServerLayout.h"
#include "update/KeysState.h"
#include "update/SignedText.h"
#include "update/TrustedKeys.h"

int64_t utcSecondsNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (uint64_t)now.dwHighDateTime << 32 | now.dwLowDateTime;
    return (int64_t)(ticks / 10000000) - 11644473600LL;
}

namespace {

// The signed message's parts, for verifying each line.
struct SignedKeysText {
    const char* name;
    const char* text;
    size_t size;
};

}  // namespace

// Callback for judgeKeySignatures: checks one signature line against the key that the line itself
// names. It says nothing of whether that key is trusted; that follows from the list of counting
// keys. A key that does not parse fails the line.
static bool lineVerifies(const KeySignature& line, void* context) {
    const SignedKeysText* signedText = (const SignedKeysText*)context;
    PublicKey key;
    return parsePublicKeyText(line.key.data(), line.key.size(), key.point) &&
           signatureVerifies({key}, signedText->name, signedText->text, signedText->size,
                             line.signature);
}

bool keysTextTaken(const char* text, size_t size, const unsigned char* signature,
                   size_t signatureSize, int64_t now, KeysJudgement* judgement) {
    KeysText keys;
    std::vector<KeySignature> lines;
    if (!parseKeysText(text, size, &keys) ||
        !parseKeysSignatureFile((const char*)signature, signatureSize, &lines)) {
        return false;
    }
    // Signatures by the next roots are judged along with those by the trusted roots, because a
    // rotation needs both sets to sign.
    std::vector<std::string> counting = judgement->trusted.keys;
    counting.insert(counting.end(), keys.nextRoots.begin(), keys.nextRoots.end());
    SignedKeysText signedText = {keysTextName, text, size};
    KeysDecision decision =
        checkKeyChain(keys, judgeKeySignatures(lines, counting, lineVerifies, &signedText),
                      judgement->trusted, judgement->keptVersion, now);
    if (decision.verdict != KeysAccepted) {
        return false;
    }
    // Filled only after acceptance, so a refused text leaves the judgement as it was. The proof
    // copies the exact bytes, since the signatures cover those and not the parsed form.
    judgement->keys = keys;
    judgement->decision = decision;
    judgement->proof.text.assign(text, size);
    judgement->proof.signature.assign((const char*)signature, signatureSize);
    return true;
}

// Whether a kept rotation's keys.txt carries the threshold of `roots` and of
// the next roots it names (its expiry and version were judged when it was
// taken); `next` gets those.
static bool rotationVerifies(const KeysProof& proof, const RootSet& roots, RootSet* next) {
    KeysText keys;
    std::vector<KeySignature> lines;
    // A kept text that names no next roots is no rotation and cannot carry the chain on.
    if (!parseKeysText(proof.text.data(), proof.text.size(), &keys) || keys.nextRoots.empty() ||
        !parseKeysSignatureFile(proof.signature.data(), proof.signature.size(), &lines)) {
        return false;
    }
    std::vector<std::string> counting = roots.keys;
    counting.insert(counting.end(), keys.nextRoots.begin(), keys.nextRoots.end());
    SignedKeysText signedText = {keysTextName, proof.text.data(), proof.text.size()};
    std::vector<JudgedSignature> judged =
        judgeKeySignatures(lines, counting, lineVerifies, &signedText);
    next->keys = keys.nextRoots;
    next->threshold = keys.nextThreshold;
    // Each set has to reach its own threshold: with 2 for the current roots and 3 for the next,
    // two valid signatures by the former and three by the latter are needed. A threshold of 0 is
    // refused, as it would be met without any signature.
    return roots.threshold >= 1 && validSignaturesBy(judged, roots.keys) >= roots.threshold &&
           next->threshold >= 1 && validSignaturesBy(judged, next->keys) >= next->threshold;
}

static bool keysTextSigned(const RunContext&, const char*, const char* text, size_t size,
                           const unsigned char* signature, size_t signatureSize, void* context) {
    return keysTextTaken(text, size, signature, signatureSize, utcSecondsNow(),
                         (KeysJudgement*)context);
}

static RootSet builtInRoots() {
    TrustedKeyTexts texts = rootKeyTexts();
    RootSet roots;
    roots.keys.assign(texts.texts, texts.texts + texts.count);
    roots.threshold = rootKeyThreshold();
    return roots;
}

// The roots to trust: the built-in ones, carried through each kept rotation
// that still verifies. The state file is the player's to change, and an
// elevated run reads it too, so roots written there count for nothing.
static RootSet provenRoots(const KeysState& state) {
    RootSet roots = builtInRoots();
    for (const KeysProof& proof : state.proofs) {
        RootSet next;
        if (!rotationVerifies(proof, roots, &next)) {
            // One proof that fails drops the whole chain, not just the part after it, because each
            // later proof rests on the roots of the one before.
            return builtInRoots();
        }
        roots = next;
    }
    return roots;
}

void takeReleaseKeys(RunContext& run) {
    // Cleared first, so that every early return below leaves the run with built-in keys only.
    run.releaseKeys.clear();
    // Without built-in roots there is nothing to start a chain from, so keys.txt is not even
    // fetched.
    if (rootKeyTexts().count == 0) {
        return;
    }
    KeysState state;
    loadKeysState(run.gameDir, &state);
    KeysJudgement judgement;
    judgement.trusted = provenRoots(state);
    judgement.keptVersion = state.version;
    SignatureCheck check = {keysTextSigned, &judgement, maxKeysSignatureFileBytes};
    TextOutcome outcome;
    char* text = fetchCheckedText(run, keysTextNameW, check, &outcome, nullptr);
    // No text means nothing was accepted; the saved state stays untouched.
    if (!text) {
        return;
    }
    // The judgement holds its own copy of the keys and bytes, so the fetched text is no longer
    // needed.
    free(text);
    run.releaseKeys = judgement.keys.releaseKeys;
    KeysState taken = state;
    taken.version = judgement.keys.version;
    if (judgement.decision.rotated && taken.proofs.size() < maxKeysProofs) {
        // The same rotation taken again on a later run adds nothing.
        bool known = false;
        for (const KeysProof& proof : taken.proofs) {
            known = known || proof.text == judgement.proof.text;
        }
        if (!known) {
            // Appended at the end, since provenRoots replays the proofs in order, each checked
            // against the roots the previous one gave.
            taken.proofs.push_back(judgement.proof);
        }
        taken.rotated = true;
        taken.roots = judgement.decision.roots;
    }
    // Comparing the formatted texts avoids rewriting the state file when a run learned nothing
    // new.
    if (formatKeysState(taken) != formatKeysState(state)) {
        saveKeysState(run.gameDir, taken);
    }
}
