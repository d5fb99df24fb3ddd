// Takes values off the front of a fuzz input, for targets that build their
// case from the bytes; past the end every value is zero.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

struct FuzzInput {
    const uint8_t* at;
    size_t left;
};

inline uint32_t takeByte(FuzzInput& input) {
    if (input.left == 0) {
        return 0;
    }
    input.left--;
    return *input.at++;
}

inline uint32_t takeU16(FuzzInput& input) {
    uint32_t low = takeByte(input);
    return low | takeByte(input) << 8;
}

inline uint32_t takeU32(FuzzInput& input) {
    uint32_t low = takeU16(input);
    return low | takeU16(input) << 16;
}

// The rest of the input as UTF-16 units (what Windows hands over as
// wchar_t) up to the first zero unit.
inline std::wstring takeWideText(FuzzInput& input) {
    std::wstring text;
    while (input.left > 0) {
        wchar_t unit = (wchar_t)takeU16(input);
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}
