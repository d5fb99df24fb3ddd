#include "net/Sinks.h"

#include <stdlib.h>
#include <string.h>

#include "app/LauncherState.h"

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
    return buffer->size <= 67108863ull ? 1 : 0;
}

int fileSink(const unsigned char* bytes, uint32_t count, void* handlePointer) {
    HANDLE file = *(HANDLE*)handlePointer;
    DWORD written = 0;
    if (!WriteFile(file, bytes, count, &written, nullptr) || written != count) {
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

    uint32_t now = (uint32_t)sinkTickSource();
    if ((uint32_t)(now - lastPostTick) > 60) {
        lastPostTick = now;
        postStateChanged();
    }
}
