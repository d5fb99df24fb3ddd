/*
 * Runs one function on a bounded set of threads, waits for them together and derives a thread
 * count from the processors.
 */
#include "update/WorkerGroup.h"

#include <process.h>

int startWorkers(WorkerGroup* group, int count, unsigned(__stdcall* body)(void*),
                 void* context) {
    group->count = 0;
    for (int i = 0; i < count && i < MaxGroupThreads; i++) {
        // The flag makes 262144 bytes the stack's reserved size rather than its initial commit.
        uintptr_t thread = _beginthreadex(nullptr, 262144, body, context,
                                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) {
            break;
        }
        group->threads[group->count++] = (HANDLE)thread;
    }
    return group->count;
}

bool waitForWorkers(WorkerGroup* group, DWORD ms) {
    // WaitForMultipleObjects refuses a count of zero, so an empty group counts as ended. After a
    // timeout the handles stay open and the wait can be repeated.
    if (group->count > 0 &&
        WaitForMultipleObjects((DWORD)group->count, group->threads, TRUE, ms) == WAIT_TIMEOUT) {
        return false;
    }
    for (int i = 0; i < group->count; i++) {
        CloseHandle(group->threads[i]);
    }
    group->count = 0;
    return true;
}

int threadsPerCore() {
    DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (cores < 1) {
        return 1;
    }
    return cores > (DWORD)MaxGroupThreads ? MaxGroupThreads : (int)cores;
}
