// The size a JPEG declares, read from its markers: no read past the bytes
// (the sanitizer sees each one), a size only from bytes that open as a
// JPEG, never a zero or wider than 16 bits, and the bound check agreeing
// with the size read.
#include <stdint.h>

#include "../FuzzCheck.h"
#include "art/JpegSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    bool read = readJpegSize(data, size, &width, &height);
    bool bounded = isPictureWithinBounds(data, size);
    if (!read) {
        FUZZ_CHECK(!bounded);
        return 0;
    }
    FUZZ_CHECK(size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
    FUZZ_CHECK(width > 0 && width <= 0xFFFF && height > 0 && height <= 0xFFFF);
    FUZZ_CHECK(bounded == (width <= maxPictureSide && height <= maxPictureSide));
    return 0;
}
