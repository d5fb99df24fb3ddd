// The text of the keys state file. No platform calls, so that it can be
// fuzzed natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "protocol/KeyChain.h"

struct KeysState {
    int32_t version = 0;
    bool rotated = false;  // roots replace the built-in ones
    RootSet roots;
};

// The file's text: "velmora-keys-state TAB 1", "version TAB N", and after a
// rotation "root-threshold TAB N" and a "root TAB KEY" line for each root.
std::string formatKeysState(const KeysState& state);
bool parseKeysState(const char* text, size_t size, KeysState* state);
