#include "net/Sinks.h"

#include <stdlib.h>
#include <string.h>

#include "app/LauncherState.h"
#include "protocol/WireLimits.h"

static DWORD systemTick() {
    return GetTickCount();
}

DWORD (*sinkTickSource)() = systemTick;
uint32_t lastPostTick = 0;

int memorySink(const unsigned char* bytes, uint32_t count, void* context) {
    TransferBuffer* buffer = (TransferBuffer*)context;
    uint64_t needed = buffer->size + count + 1;
    if (needed > buffer->capacity) {
        uint64_t capacity = 2 * needed;
        unsigned char* grown = (unsigned char*)realloc(buffer->data, (size_t)capacity);
        if (!grown) {
            // The old block stays valid and owned by the caller.
            return 0;
        }
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    memcpy(buffer->data + buffer->size, bytes, count);
    buffer->size += count;
    buffer->data[buffer->size] = 0;
    return buffer->size <= maxFetchedBytes ? 1 : 0;
}

bool writeWhole(HANDLE file, const unsigned char* bytes, uint32_t count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

void postProgressThrottled() {
    uint32_t now = (uint32_t)sinkTickSource();
    uint32_t last = (uint32_t)InterlockedCompareExchange((volatile LONG*)&lastPostTick, 0, 0);
    // Of the transfers that find the time has come, the one that moves the
    // tick on posts.
    if ((uint32_t)(now - last) > 60 &&
        (uint32_t)InterlockedCompareExchange((volatile LONG*)&lastPostTick, (LONG)now,
                                             (LONG)last) == last) {
        postStateChanged();
    }
}

int fileSink(const unsigned char* bytes, uint32_t count, void* handlePointer) {
    if (!writeWhole(*(HANDLE*)handlePointer, bytes, count)) {
        return 0;
    }
    countReceived(count);
    return 1;
}

void countReceived(uint32_t count) {
    EnterCriticalSection(&stateLock);
    launcher.fileBytesDone += count;
    launcher.totalBytesDone += count;
    LeaveCriticalSection(&stateLock);
    postProgressThrottled();
}
