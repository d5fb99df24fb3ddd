// Bytes as hexadecimal pairs ("C3 A9 "), to name a failing input.
#pragma once

#include <stdio.h>

#include <string>

inline std::string hexBytes(const std::string& bytes) {
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02X ", c);
        out += two;
    }
    return out;
}
