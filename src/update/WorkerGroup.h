// The threads that a pass starts for its share of the work and waits for
// before it returns: the pass's data lives on the update worker's stack.
#pragma once

#include <windows.h>

// Passes never use more: eight transfers, or eight hashing threads.
const int MaxGroupThreads = 8;

struct WorkerGroup {
    HANDLE threads[MaxGroupThreads];
    int count;
};

// Starts up to `count` threads running body(context) and returns how many
// started (possibly fewer, possibly none).
int startWorkers(WorkerGroup* group, int count, unsigned(__stdcall* body)(void*),
                 void* context);

// Waits up to ms for every thread to end (INFINITE: until they have); true
// once they have, and then their handles are closed.
bool waitForWorkers(WorkerGroup* group, DWORD ms);

// One thread per core, at most MaxGroupThreads and at least one.
int threadsPerCore();
