// The text of the keys state file. No platform calls, so that it can be
// fuzzed natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "protocol/KeyChain.h"

// A keys.txt that named next roots, with its .sig, as it was taken.
struct KeysProof {
    std::string text;
    std::string signature;
};

// A run trusts no roots for being written here (the file is the player's to
// change): only those that the kept proofs, verified again from the
// built-in roots, lead to.
const size_t maxKeysProofs = 8;

struct KeysState {
    int32_t version = 0;
    bool rotated = false;  // roots replace the built-in ones
    RootSet roots;
    std::vector<KeysProof> proofs;  // each root rotation, oldest first
};

// The file's text: "velmora-keys-state TAB 1", "version TAB N", after a
// rotation "root-threshold TAB N" and a "root TAB KEY" line for each root,
// then a "proof TAB base64 of keys.txt TAB base64 of its .sig" line for
// each rotation.
std::string formatKeysState(const KeysState& state);
bool parseKeysState(const char* text, size_t size, KeysState* state);
