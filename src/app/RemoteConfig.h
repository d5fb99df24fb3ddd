// The server's launcher/config.txt and launcher/news.txt.
#pragma once

#include <stddef.h>

// Applies config.txt line by line to the configuration fields.
void applyConfigText(const char* text);

// The most of news.txt that is kept, in UTF-8 bytes.
const size_t maxNewsBytes = 65536;

// Replaces newsText with the converted text, cut to its first maxNewsBytes
// at a character boundary.
void applyNewsText(const char* text);

// Whether an "exe" value may become gameExe: a plain file name (no "\",
// "/" or ":") that ends in ".exe" in any letter case, with a name before it,
// and that fits gameExe whole.
bool isPlainExeName(const wchar_t* value);
