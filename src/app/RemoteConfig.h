// The server's launcher/config.txt and launcher/news.txt.
#pragma once

#include <stddef.h>

#include "app/NewsText.h"

// Applies config.txt line by line to the configuration fields.
void applyConfigText(const char* text);

// Replaces newsText with newsText(text).
void applyNewsText(const char* text);

// Whether an "exe" value may become gameExe: a plain file name (no "\",
// "/" or ":") that ends in ".exe" in any letter case, with a name before it,
// and that fits gameExe whole.
bool isPlainExeName(const wchar_t* value);
