// The release keys a run trusts beside the built-in keys: with root keys
// built in, those that launcher/keys.txt lists, when the trusted roots
// vouch for it (see protocol/KeyChain.h).
#pragma once

#include <stdint.h>

#include "protocol/KeyChain.h"
#include "update/KeysStateText.h"
#include "update/RunContext.h"

// What the chain check starts from, and what it took.
struct KeysJudgement {
    RootSet trusted;
    int32_t keptVersion = 0;
    KeysText keys;
    KeysDecision decision;
    KeysProof proof;  // the bytes taken, kept when they rotate the roots
};

// Whether keys.txt's bytes with its .sig pass the chain check at `now`
// (each line's signature verified with BCrypt); then `keys` and
// `decision` are filled.
bool keysTextTaken(const char* text, size_t size, const unsigned char* signature,
                   size_t signatureSize, int64_t now, KeysJudgement* judgement);

// Fetches keys.txt and its .sig through the run's bases and fills
// run.releaseKeys with its release keys once the chain check takes it, and
// keeps its version (and a rotation's roots) for the next runs. A refused or
// missing keys.txt leaves run.releaseKeys empty: only built-in keys count.
void takeReleaseKeys(RunContext& run);

// Seconds since 1970, UTC, by the system's clock.
int64_t utcSecondsNow();
