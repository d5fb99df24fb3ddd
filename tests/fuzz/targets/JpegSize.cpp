// The size a JPEG declares, read from its markers: no read past the bytes,
// and a size is found only in a frame header that lies within them.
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
