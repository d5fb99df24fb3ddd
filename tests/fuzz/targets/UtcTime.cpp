// Signed texts' times: a text that is read formats back to itself, and any
// time the writer can write (the first 8 bytes as seconds) reads back.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "protocol/UtcTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t seconds = 0;
    if (parseUtcTime((const char*)data, size, &seconds)) {
        FUZZ_CHECK(formatUtcTime(seconds) == std::string((const char*)data, size));
        int64_t next = 0;
        std::string later = formatUtcTime(seconds + 1);
        FUZZ_CHECK(later.empty() || (parseUtcTime(later.data(), later.size(), &next) &&
                                     next == seconds + 1));
    }
    if (size < sizeof(int64_t)) {
        return 0;
    }
    int64_t value;
    memcpy(&value, data, sizeof value);
    std::string text = formatUtcTime(value);
    if (text.empty()) {
        return 0;
    }
    int64_t read = value + 1;
    FUZZ_CHECK(text.size() == 20 && parseUtcTime(text.data(), text.size(), &read));
    FUZZ_CHECK(read == value);
    return 0;
}
