/*
 * Chunks of a body are either gathered in one growing block or written to a file, and each call
 * reports whether the transfer may go on.
 */
#include "net/Sinks.h"

#include <stdlib.h>
#include <string.h>

#include "protocol/WireLimits.h"

int memorySink(const unsigned char* bytes, uint32_t count, void* context) {
    TransferBuffer* buffer = (TransferBuffer*)context;
    // One byte more for the closing zero. Growing to twice the need keeps reallocations few: 101
    // needed gives 202.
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
    // Tested after the append, so the chunk that passes the limit is already stored.
    return buffer->size <= maxFetchedBytes ? 1 : 0;
}

bool writeWhole(HANDLE file, const unsigned char* bytes, uint32_t count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}
