// Receivers for httpGet: a growable in-memory body and an open file.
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

// Writes to the file whose HANDLE the context points to, counts the bytes in
// the progress fields and repaints at most every ~60 ms.
int fileSink(const unsigned char* bytes, uint32_t count, void* handlePointer);

// One WriteFile of the whole chunk; false when it fails or writes less.
bool writeWhole(HANDLE file, const unsigned char* bytes, uint32_t count);

// What fileSink does with bytes it has written: adds them to the file's and
// the total's progress and repaints at most every ~60 ms.
void countReceived(uint32_t count);

// Posts WM_STATE_CHANGED when more than 60 ms have passed since the last
// post of any transfer.
void postProgressThrottled();

// Millisecond tick source of the repaint throttle; tests replace it.
extern DWORD (*sinkTickSource)();
// Tick of the last progress post; transfers on several threads share it.
extern uint32_t lastPostTick;
