// UTC times as the signed texts write them: "YYYY-MM-DDTHH:MM:SSZ", exactly
// 20 characters, seconds since 1970-01-01T00:00:00Z.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Strict: every digit in place, months, days (leap years too), hours,
// minutes and seconds in range, years 1970 to 9999.
bool parseUtcTime(const char* text, size_t length, int64_t* seconds);
// Times before 1970 or after 9999 are clamped to those years' ends.
std::string formatUtcTime(int64_t seconds);
