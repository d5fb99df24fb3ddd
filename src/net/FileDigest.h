// MD5 of a local file, with progress and cancellation.
#pragma once

// Writes 32 lower-case hex digits and a zero into digestText (33 bytes) and
// returns 1; returns 0 and leaves digestText untouched on any failure,
// including a stop request between blocks.
int fileMd5Hex(const wchar_t* path, char* digestText);
