// The pixel size a JPEG declares, read from its markers without decoding,
// so that artwork too large to hold is left out before it is decoded.
#pragma once

#include <stdint.h>

// Artwork is drawn in a window of about 1000 x 620 pixels; larger sides
// only cost memory and time on every paint.
const uint32_t maxPictureSide = 4096;

// Width and height from the first frame header (SOF0 to SOF15, not DHT,
// JPG or DAC), walking the segments from the start-of-image marker. False
// when the bytes are not a JPEG, end before that header or declare a zero
// side. Every read is checked against size.
bool readJpegSize(const unsigned char* bytes, uint64_t size, uint32_t* width, uint32_t* height);

// Whether artwork may be decoded: a JPEG (FF D8 FF) whose header declares
// at most maxPictureSide pixels on each side.
bool isPictureWithinBounds(const unsigned char* bytes, uint64_t size);
