// Real baseline JPEG files made in memory for tests: every 8 x 8 block is
// one colour, so each block is its DC coefficient alone and the quantisers
// are all 1. The YCbCr values are chosen to decode exactly through the IJG
// decoder's integer colour conversion; colours whose channels are 00 or C0
// (C00000, 00C000, C0C000, 0000C0) come back exact from the platform's
// decoder, others may differ by one step. With colour changes only at
// multiples of 8 pixels nothing else is lost.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

// A width x height JPEG (4:4:4, no subsampling); each block takes the
// colour 0xRRGGBB that colourAt gives for its top-left pixel.
std::string makeJpeg(int width, int height, const std::function<uint32_t(int x, int y)>& colourAt);
