/*
 * Walks a JPEG's segments by their lengths until a frame header gives the size, then compares both
 * sides with the limit. Nothing is decoded, and input that breaks the expected structure ends the
 * walk with false.
 */
#include "art/JpegSize.h"

static uint32_t readWord(const unsigned char* at) {
    // JPEG words are big-endian: 04 B0 is 4 * 256 + 176 = 1200.
    return (uint32_t)at[0] << 8 | at[1];
}

static bool isFrameHeader(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
           marker != 0xCC;
}

bool readJpegSize(const unsigned char* bytes, uint64_t size, uint32_t* width, uint32_t* height) {
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        return false;
    }
    // Offset 2 is the FF checked above, which begins the first marker after the start of the
    // image.
    uint64_t at = 2;
    for (;;) {
        if (at >= size || bytes[at] != 0xFF) {
            return false;
        }
        // Any number of fill bytes may stand before a marker.
        while (at < size && bytes[at] == 0xFF) {
            at++;
        }
        if (at >= size) {
            return false;
        }
        unsigned char marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // stand alone, no length
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) {
            return false;  // no frame header before the image data or the end
        }
        // at never exceeds size here, so the subtraction cannot wrap.
        if (size - at < 2) {
            return false;
        }
        uint32_t length = readWord(bytes + at);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2 || size - at < length) {
            return false;
        }
        if (isFrameHeader(marker)) {
            // Length, sample precision, then height and width.
            if (length < 7) {
                return false;
            }
            *height = readWord(bytes + at + 3);
            *width = readWord(bytes + at + 5);
            return *width > 0 && *height > 0;
        }
        // at still points to the length field, so this lands just past the segment, where the next
        // FF must stand.
        at += length;
    }
}

bool isPictureWithinBounds(const unsigned char* bytes, uint64_t size) {
    uint32_t width;
    uint32_t height;
    return readJpegSize(bytes, size, &width, &height) && width <= maxPictureSide &&
           height <= maxPictureSide;
}
