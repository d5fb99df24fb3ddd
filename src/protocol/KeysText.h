// launcher/keys.txt: the release keys that the root keys certify, and
// optionally the roots that follow them. Every line is "<word> TAB <value>",
// LF at its end (CR LF read the same):
//   velmora-keys 1          the first line, exactly
//   version N               1 to 2147483647, once
//   expires TIME            UTC (see UtcTime.h), once
//   release KEY             one or more, public keys as keygen prints them
//   next-root KEY           none or more
//   next-threshold N        1 to the number of next roots; with next roots only
// Nothing else, and no key twice in one role.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Larger files are refused without being read to their end.
const size_t maxKeysTextBytes = 65536;

struct KeysText {
    int32_t version = 0;
    int64_t expires = 0;  // seconds since 1970
    std::vector<std::string> releaseKeys;  // key texts, each in canonical base64
    std::vector<std::string> nextRoots;
    int nextThreshold = 0;  // 0: no next roots
};

bool parseKeysText(const char* bytes, size_t size, KeysText* keys);
std::string formatKeysText(const KeysText& keys);
