// SHA-256's compression of whole 64-byte blocks with the processor's SHA
// instructions (SHA-NI), compiled on its own with them enabled; called only
// where sha256BlocksAvailable says the processor has them.
#pragma once

#include <stddef.h>
#include <stdint.h>

bool sha256BlocksAvailable();
// Updates the eight words of state by `count` blocks at `data`.
void sha256Blocks(uint32_t* state, const unsigned char* data, size_t count);
