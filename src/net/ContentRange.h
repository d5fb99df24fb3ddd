// The response header values the transport reads: plain decimal numbers
// (Content-Length) and Content-Range. No platform calls, so that they can
// be fuzzed natively.
#pragma once

#include <stdint.h>

// The last byte of an open-ended range: everything to the end.
const uint64_t httpRangeToEnd = UINT64_MAX;

// Reads a plain decimal number at p; false when there is none or it does
// not fit 64 bits. p is left after its last digit.
bool takeDecimal(const wchar_t*& p, uint64_t* value);

// Whether a Content-Range value reads "bytes FIRST-LAST/TOTAL" (TOTAL a
// number past LAST, or "*") for these two numbers; a last of
// httpRangeToEnd takes any LAST that is TOTAL's last byte.
bool contentRangeIs(const wchar_t* value, uint64_t first, uint64_t last);
