// Times in the signed texts: "YYYY-MM-DDTHH:MM:SSZ", always UTC, read and
// written as seconds since 1970-01-01T00:00:00Z.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Exactly 20 characters of that form with a real date (leap years counted)
// and a time of 00:00:00 to 23:59:59; false for anything else, seconds
// untouched.
bool parseUtcTime(const char* text, size_t length, int64_t* seconds);

// The text of a time from the year 0000 to 9999; empty outside them.
std::string formatUtcTime(int64_t seconds);
