// The server's launcher/news.txt as the news panel shows it. No platform
// calls, so that it can be fuzzed natively.
#pragma once

#include <stddef.h>

#include <string>

// The most of news.txt that is kept, in UTF-8 bytes.
const size_t maxNewsBytes = 65536;

// The text up to its terminating zero, cut to its first maxNewsBytes at a
// character boundary, as UTF-16 units (invalid stretches replaced).
std::wstring newsText(const char* text);
