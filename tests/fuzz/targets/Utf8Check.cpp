// The strict UTF-8 check against a decoder written another way: by the bit
// patterns of the lead and continuation bytes, then the value's range and
// its shortest form.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "protocol/Utf8Check.h"

// Length of the well-formed sequence at bytes[at], or 0.
static size_t referenceLength(const uint8_t* bytes, size_t at, size_t size) {
    uint8_t lead = bytes[at];
    size_t length;
    uint32_t value;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (size - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        if ((bytes[at + i] & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (bytes[at + i] & 0x3F);
    }
    static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool valid = true;
    for (size_t at = 0; at < size; at++) {
        size_t length = utf8SequenceLength(data, at, size);
        FUZZ_CHECK(length == referenceLength(data, at, size));
    }
    for (size_t at = 0; at < size && valid;) {
        size_t length = referenceLength(data, at, size);
        valid = length > 0;
        at += length;
    }
    FUZZ_CHECK(isValidUtf8(std::string((const char*)data, size)) == valid);
    return 0;
}
