/*
 * Requests of one session share its bucket under rateLock and its byte counter through interlocked
 * operations. A read loop draws a grant before it reads. Changing the cap refills the bucket, and
 * waiting draws see the new rate on their next turn.
 */
#include "net/SessionRate.h"

#include <windows.h>

#include "net/HttpSession.h"
#include "net/HttpSessionInside.h"

void capHttpRate(HttpSession* session, uint64_t bytesPerSecond) {
    if (!session) {
        return;
    }
    AcquireSRWLockExclusive(&session->rateLock);
    setBucketRate(&session->bucket, bytesPerSecond, GetTickCount64());
    ReleaseSRWLockExclusive(&session->rateLock);
}

uint64_t httpWireBytes(const HttpSession* session) {
    if (!session) {
        return 0;
    }
    // Exchanging 0 for 0 changes nothing but reads all 64 bits atomically, in a 32-bit process
    // too.
    return (uint64_t)InterlockedCompareExchange64((volatile LONG64*)&session->wireBytes, 0, 0);
}

void countWireBytes(HttpSession* session, uint32_t bytes) {
    if (session && bytes > 0) {
        InterlockedExchangeAdd64(&session->wireBytes, (LONG64)bytes);
    }
}

uint32_t drawReadBudget(HttpSession* session, const CancelToken* cancel, bool pausable,
                        uint32_t wanted, uint64_t* waitedMs) {
    *waitedMs = 0;
    if (!session || wanted == 0) {
        return wanted;
    }
    ULONGLONG began = GetTickCount64();
    for (;;) {
        uint32_t waitMs = 0;
        // The lock covers the draw alone and never the sleep, so other requests and capHttpRate
        // are not held up by a waiter.
        AcquireSRWLockExclusive(&session->rateLock);
        uint32_t granted = takeFromBucket(&session->bucket, GetTickCount64(), wanted, &waitMs);
        ReleaseSRWLockExclusive(&session->rateLock);
        if (granted > 0) {
            *waitedMs = GetTickCount64() - began;
            return granted;
        }
        if (runCancelled(cancel) || (pausable && runPaused(cancel))) {
            return 0;
        }
        // Short sleeps keep a close or a pause prompt.
        Sleep(waitMs < 50 ? waitMs : 50);
    }
}
