/*
 * Carries the offset in an OVERLAPPED with each call and counts a short transfer as failure.
 */
#include "update/FileAt.h"

static OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position = {};
    // The low 32 bits go here, the high 32 below: 0x100000005 gives 5 and 1.
    position.Offset = (DWORD)offset;
    position.OffsetHigh = (DWORD)(offset >> 32);
    return position;
}

bool readFileAt(HANDLE file, uint64_t offset, void* buffer, DWORD count) {
    OVERLAPPED position = at(offset);
    DWORD read = 0;
    return ReadFile(file, buffer, count, &read, &position) && read == count;
}

bool writeFileAt(HANDLE file, uint64_t offset, const void* bytes, DWORD count) {
    OVERLAPPED position = at(offset);
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, &position) && written == count;
}
