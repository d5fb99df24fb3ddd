// The lines of the server's config.txt and strings.txt as plain text:
// "key=value", split at the first "=", each line ended by CR or LF. No
// platform calls, so that they can be fuzzed natively; the launcher
// converts and checks the values.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

struct ConfigLine {
    std::string key;
    std::string value;  // UTF-8 as served
};

// The lines with an "=", in order, up to the text's terminating zero; the
// others are skipped.
std::vector<ConfigLine> splitConfigLines(const char* text);

// The most of strings.txt that is read, in bytes; later lines are ignored.
const size_t maxStringsBytes = 65536;

// The longest line that is looked at, in bytes; a longer one is ignored.
const size_t maxStringsLineBytes = 1024;

// strings.txt's lines with an "=" within those limits: a line that runs
// past maxStringsBytes is not taken.
std::vector<ConfigLine> splitStringsLines(const char* text);
