// Receivers for httpGet: a growable in-memory body and whole writes to an
// open file.
#pragma once

#include <windows.h>
#include <stdint.h>

// Zeroed by the caller; data is released with free() whatever the outcome.
struct TransferBuffer {
    unsigned char* data;
    uint64_t size;
    uint64_t capacity;
};

// Appends to a TransferBuffer, keeping data[size] == 0; returns 0 once the
// body reaches 64 MiB or when the block cannot be grown.
int memorySink(const unsigned char* bytes, uint32_t count, void* buffer);

// One WriteFile of the whole chunk; false when it fails or writes less.
bool writeWhole(HANDLE file, const unsigned char* bytes, uint32_t count);
