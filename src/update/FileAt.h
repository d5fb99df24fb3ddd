// Reads and writes at a given offset of an open file, leaving its file
// position alone, so several readers may share one file.
#pragma once

#include <windows.h>
#include <stdint.h>

// True only when all count bytes were read or written.
bool readFileAt(HANDLE file, uint64_t offset, void* buffer, DWORD count);
bool writeFileAt(HANDLE file, uint64_t offset, const void* bytes, DWORD count);
