// Small state files that must never be left half written.
#pragma once

#include <stddef.h>
#include <wchar.h>

// Writes `text` under path + ".tmp", flushes it to the disk and moves it
// over `path`, so a crash leaves the old file or the new one. False (and no
// temporary file left) when any step fails.
bool replaceFileSafely(const wchar_t* path, const char* text, size_t size);
