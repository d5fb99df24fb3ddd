// Bounded formatting into fixed buffers, UTF-8 conversion and byte-count
// texts. Numbers use "." as the decimal point whatever the locale.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "protocol/Utf8Check.h"

// Formats into dst (capacity in characters, terminator included), cutting
// what does not fit. Returns the length of the complete text.
int formatWide(wchar_t* dst, uint64_t capacity, const wchar_t* format, ...);
int formatWideV(wchar_t* dst, uint64_t capacity, const wchar_t* format, va_list args);

// Unbounded narrow formatting; the caller guarantees room. Returns the
// number of characters written, terminator excluded.
int formatNarrow(char* dst, const char* format, ...);

// Writes "a b c d\n" to the stream; returns the bytes written.
int writeCacheLine(FILE* out, const char* a, const char* b, const char* c, const char* d);

// New wide string from UTF-8, released with free(). Never null: an
// allocation failure aborts the process rather than handing out null.
wchar_t* utf8ToWide(const char* text);

// New zero-terminated copy of text with a second zero after the
// terminator, released with free(); never null, as utf8ToWide.
wchar_t* newWideCopy(const std::wstring& text);

// "%.2f KB" / "%.2f MB" / "%.2f GB" into dst (at least 32 characters).
int formatSize(wchar_t* dst, uint64_t bytes);

// Bounded copy: at most capacity - 1 characters and a terminator.
void copyWide(wchar_t* dst, size_t capacity, const wchar_t* src);

// Case-insensitive text equality, one UTF-16 unit at a time; foldCase gives
// the form that two texts share exactly when they compare equal.
std::wstring foldCase(const wchar_t* text);
bool equalsIgnoreCase(const wchar_t* a, const wchar_t* b);

// ASCII case-insensitive equality, for hexadecimal digests.
bool equalsIgnoreCaseAscii(const char* a, const char* b);
