// The version floor file: a text that is read is exactly what the writer
// writes for its version, and every 32-bit version (the first 4 bytes)
// written reads back.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "update/VersionFloorText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    long version = 0;
    char text[16];
    if (parseVersionFloor((const char*)data, size, &version)) {
        FUZZ_CHECK(version >= INT32_MIN && version <= INT32_MAX);
        int length = formatVersionFloor(version, text);
        FUZZ_CHECK(std::string(text, (size_t)length) == std::string((const char*)data, size));
    }
    if (size < sizeof(int32_t)) {
        return 0;
    }
    int32_t value;
    memcpy(&value, data, sizeof value);
    int length = formatVersionFloor(value, text);
    FUZZ_CHECK(length > 1 && length < (int)sizeof text);
    long read = 0;
    FUZZ_CHECK(parseVersionFloor(text, (size_t)length, &read) && read == value);
    return 0;
}
