// UTF-8 to UTF-16 without platform calls, so that the launcher's texts and
// paths convert the same on Windows and in native builds and tests. Both
// forms follow the platform's CP_UTF8 converter: the strict one refuses
// what it refuses with its error flag, the other replaces what it would
// replace without the flag, stretch for stretch.
#pragma once

#include <stddef.h>

#include <string>

// The whole of bytes as UTF-16; false (out emptied) on any sequence
// utf8SequenceLength refuses. A zero byte converts to a zero unit.
bool utf8ToUtf16(const char* bytes, size_t size, std::u16string* out);

// The whole of bytes as UTF-16, each invalid stretch as one U+FFFD: a lead
// byte and the continuation bytes it took before the sequence went wrong;
// a sequence cut by the end of the bytes takes the rest of them.
std::u16string utf8ToUtf16Replacing(const char* bytes, size_t size);

// A zero-terminated text converted as the launcher always did (the
// platform converter over the text and its terminator, without the error
// flag), as UTF-16 units in wchar_t, up to the first zero unit.
std::wstring utf8ToWideUnits(const char* text);

// The units of text one by one in wchar_t, as Windows' wide calls take them.
std::wstring wideUnits(const std::u16string& text);
