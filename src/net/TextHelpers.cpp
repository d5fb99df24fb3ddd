/*
 * Small text routines for wide and narrow strings. The formatters all rest on formatWideV, apart
 * from the two narrow ones, and the allocating conversions end in newWideCopy. Comparisons fold
 * one unit at a time and stop at the first difference or the shared end.
 */
#include "net/TextHelpers.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "protocol/Utf16.h"

int formatWideV(wchar_t* dst, uint64_t capacity, const wchar_t* format, va_list args) {
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the writing
    // pass.
    va_list measure;
    va_copy(measure, args);
#if defined(__MINGW32__)
    // MinGW's own printf family: C99 return value, correctly rounded "%.2f".
    int length = __mingw_vsnwprintf(nullptr, 0, format, measure);
#else
    int length = _vscwprintf(format, measure);
#endif
    va_end(measure);
    // There is no room even for a terminator, so dst is not touched and only the length is given;
    // cap - 1 below would wrap.
    if (capacity == 0) {
        return length;
    }
    size_t cap = capacity > 0x7fffffff ? 0x7fffffff : (size_t)capacity;
#if defined(__MINGW32__)
    __mingw_vsnwprintf(dst, cap, format, args);
#else
    _vsnwprintf_s(dst, cap, _TRUNCATE, format, args);
#endif
    size_t end = length < 0 ? 0 : (size_t)length;
    // Ends the text at its length or at the last place: with capacity 8, a length of 3 puts the
    // zero at 3 and a length of 12 puts it at 7. A negative length, a failed format, leaves an
    // empty text.
    dst[end < cap - 1 ? end : cap - 1] = 0;
    return length;
}

int formatWide(wchar_t* dst, uint64_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int length = formatWideV(dst, capacity, format, args);
    va_end(args);
    return length;
}

int formatNarrow(char* dst, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vsprintf(dst, format, args);
    va_end(args);
    return length;
}

int writeCacheLine(FILE* out, const char* a, const char* b, const char* c, const char* d) {
    return fprintf(out, "%s %s %s %s\n", a, b, c, d);
}

wchar_t* utf8ToWide(const char* text) {
    return newWideCopy(utf8ToWideUnits(text));
}

wchar_t* newWideCopy(const std::wstring& text) {
    // One zero more than the terminator, as the converted terminator and
    // the one added after it always gave.
    wchar_t* result = (wchar_t*)malloc(sizeof(wchar_t) * (text.size() + 2));
    if (!result) {
        // Callers cannot work without the text; nothing sensible remains.
        abort();
    }
    // Copies the terminator too, so "ab" fills four units: a, b, 0, 0.
    memcpy(result, text.c_str(), sizeof(wchar_t) * (text.size() + 1));
    result[text.size() + 1] = 0;
    return result;
}

int formatSize(wchar_t* dst, uint64_t bytes) {
    double value = (double)bytes;
    // The bound is one less than 1 GiB, so exactly 1073741824 bytes read "1.00 GB". Just below a
    // bound the smaller unit stays: 1048575 gives "1024.00 KB".
    if (bytes > 0x3FFFFFFFull) {
        return formatWide(dst, 32, L"%.2f GB", value * (1.0 / 1073741824.0));
    }
    if (bytes >= 1048576ull) {
        return formatWide(dst, 32, L"%.2f MB", value * (1.0 / 1048576.0));
    }
    return formatWide(dst, 32, L"%.2f KB", value * (1.0 / 1024.0));
}

void copyWide(wchar_t* dst, size_t capacity, const wchar_t* src) {
    if (capacity == 0) {
        return;
    }
    size_t i = 0;
    // Leaves room for the zero: capacity 4 turns "abcdef" into "abc".
    for (; i + 1 < capacity && src[i]; i++) {
        dst[i] = src[i];
    }
    dst[i] = 0;
}

static wchar_t foldCaseChar(wchar_t c) {
    // CharUpperW takes a single character in the low word of its argument.
    return c ? (wchar_t)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c) : 0;
}

std::wstring foldCase(const wchar_t* text) {
    // Same per-unit mapping as foldCaseChar, in one call.
    std::wstring folded(text);
    if (!folded.empty()) {
        CharUpperBuffW(&folded[0], (DWORD)folded.size());
    }
    return folded;
}

bool equalsIgnoreCase(const wchar_t* a, const wchar_t* b) {
    for (;; a++, b++) {
        // When one text ends first, its zero differs from the other's unit, so neither pointer
        // runs past its end.
        if (foldCaseChar(*a) != foldCaseChar(*b)) {
            return false;
        }
        if (!*a) {
            return true;
        }
    }
}

bool equalsIgnoreCaseAscii(const char* a, const char* b) {
    for (;; a++, b++) {
        // Only A to Z are folded; other bytes must match exactly, whatever the locale.
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
        if (x != y) {
            return false;
        }
        if (!x) {
            return true;
        }
    }
}
