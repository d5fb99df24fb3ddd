// Image bytes in memory to an OLE picture.
#pragma once

#include <stdint.h>

struct IPicture;

// A picture holding one reference, or null. Independent of the bytes
// afterwards, so callers may free them at once.
IPicture* decodePicture(const unsigned char* bytes, uint64_t byteCount);
