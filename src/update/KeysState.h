// What a launcher with root keys keeps of the keys.txt files it took, one
// per game folder beside the version floor, in the profile and in the game
// folder (velmora.keys; the higher version counts): the highest keys
// version, so a replayed older keys.txt (one still listing a revoked key) is
// refused, and each root rotation's keys.txt, from which the roots to trust
// instead of the built-in ones are worked out again every run.
#pragma once

#include "update/KeysStateText.h"

// False when gameDir has none, or one that cannot be read: then nothing
// is kept, as before the first keys.txt.
bool loadKeysState(const wchar_t* gameDir, KeysState* state);

// Written under a temporary name, flushed and moved over the old file.
void saveKeysState(const wchar_t* gameDir, const KeysState& state);
