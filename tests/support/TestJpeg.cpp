/*
 * Assembles a complete JPEG in one string: fixed header segments, one entropy-coded scan, then the
 * end marker. For each block, row by row, makeJpeg converts one sampled colour to YCbCr and sends
 * three DC differences through putDc into a single BitWriter. The scan's codes are derived from
 * the same dcCounts that the header carries, so the two agree. The writer must be finished before
 * its bytes are appended, or a last partial byte would be lost.
 */
#include "TestJpeg.h"

#include <stdlib.h>

#include <vector>

namespace {

// The decoder's YCbCr to RGB step (16-bit fixed point, as the IJG code
// and its descendants compute it), so that the encoder can pick values
// that come back exact.
int clampSample(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : (int)v;
}

int64_t fix(double x) {
    return (int64_t)(x * 65536.0 + 0.5);
}

// Adding 65535 first rounds the magnitude up and so the value down: -1 and -65536 both give -1.
int64_t shiftRight(int64_t v) {
    return v >= 0 ? v >> 16 : -((-v + 65535) >> 16);  // floor
}

uint32_t decodedColour(int y, int cb, int cr) {
    int64_t xb = cb - 128;
    int64_t xr = cr - 128;
    int r = clampSample(y + shiftRight(fix(1.40200) * xr + 32768));
    int g = clampSample(y + shiftRight(-fix(0.34414) * xb + 32768 - fix(0.71414) * xr));
    int b = clampSample(y + shiftRight(fix(1.77200) * xb + 32768));
    return (uint32_t)(r << 16 | g << 8 | b);
}

struct Ycc {
    int y, cb, cr;
};

// The forward conversion, then a search nearby for values that decode to
// the colour exactly.
Ycc toYcc(uint32_t rgb) {
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    Ycc best = {(int)(0.299 * r + 0.587 * g + 0.114 * b + 0.5),
                (int)(-0.168736 * r - 0.331264 * g + 0.5 * b + 128.5),
                (int)(0.5 * r - 0.418688 * g - 0.081312 * b + 128.5)};
    // C00000 starts at (57, 96, 224), which already decodes exactly: red 57 + 135 = 192, green -1
    // clamped to 0, blue 57 - 57 = 0. The first match in scan order wins, not the nearest; without
    // one the rounded conversion is returned.
    for (int dy = -3; dy <= 3; dy++) {
        for (int db = -3; db <= 3; db++) {
            for (int dr = -3; dr <= 3; dr++) {
                Ycc c = {best.y + dy, best.cb + db, best.cr + dr};
                if (c.y >= 0 && c.y <= 255 && c.cb >= 0 && c.cb <= 255 && c.cr >= 0 &&
                    c.cr <= 255 && decodedColour(c.y, c.cb, c.cr) == rgb) {
                    return c;
                }
            }
        }
    }
    return best;
}

struct BitWriter {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    void put(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; i--) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                out += (char)bits;
                // Inside a scan, a decoder takes FF for the start of a marker unless 00 follows.
                if (bits == 0xFF) {
                    out += '\0';  // stuffed
                }
                bits = 0;
                count = 0;
            }
        }
    }
    void finish() {
        while (count != 0) {
            put(1, 1);
        }
    }
};

// The standard DC table (categories 0 to 11) and an AC table holding only
// end-of-block, as the code "0".
const unsigned char dcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

// Codes count upwards and gain a zero bit at each new length: category 0 is 00, categories 1 to 5
// are 010 to 110, category 6 is 1110.
void dcCodes(uint32_t* codes, int* lengths) {
    uint32_t code = 0;
    int symbol = 0;
    for (int length = 1; length <= 16; length++) {
        for (int i = 0; i < dcCounts[length - 1]; i++) {
            codes[symbol] = code++;
            lengths[symbol++] = length;
        }
        code <<= 1;
    }
}

void putDc(BitWriter& writer, int diff, const uint32_t* codes, const int* lengths) {
    int magnitude = abs(diff);
    int category = 0;
    while (magnitude >> category) {
        category++;
    }
    // A negative difference is stored less one, in its low bits: -3 has category 2, code 011, and
    // -4 & 3 gives 00; 5 has category 3 and bits 101.
    writer.put(codes[category], lengths[category]);
    if (category > 0) {
        writer.put((uint32_t)(diff < 0 ? diff - 1 : diff) & ((1u << category) - 1), category);
    }
    writer.put(0, 1);  // end of block
}

void putWord(std::string& out, int value) {
    out += (char)(value >> 8);
    out += (char)(value & 0xFF);
}

}  // namespace

std::string makeJpeg(int width, int height,
                     const std::function<uint32_t(int x, int y)>& colourAt) {
    std::string out("\xFF\xD8", 2);
    out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    out += std::string("\xFF\xC0\x00\x11\x08", 5);
    putWord(out, height);
    putWord(out, width);
    out += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // Length 0x31 is 49: 2 for itself, 29 for the DC table and 18 for the AC table.
    out += std::string("\xFF\xC4\x00\x31\x00", 5);
    out += std::string((const char*)dcCounts, 16);
    for (int symbol = 0; symbol < 12; symbol++) {
        out += (char)symbol;
    }
    out += '\x10';
    out += '\x01';
    out += std::string(15, '\0');
    out += '\0';
    out += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);

    uint32_t codes[12];
    int lengths[12];
    dcCodes(codes, lengths);
    BitWriter writer;
    int previous[3] = {0, 0, 0};
    for (int by = 0; by < (height + 7) / 8; by++) {
        for (int bx = 0; bx < (width + 7) / 8; bx++) {
            Ycc ycc = toYcc(colourAt(bx * 8, by * 8));
            const int samples[3] = {ycc.y, ycc.cb, ycc.cr};
            for (int component = 0; component < 3; component++) {
                // A flat block's DC coefficient is 8 times its level-shifted sample. Samples 0 to
                // 255 give -1024 to 1016, so a difference is at most 2040, which fits category 11.
                int dc = 8 * (samples[component] - 128);
                putDc(writer, dc - previous[component], codes, lengths);
                previous[component] = dc;
            }
        }
    }
    writer.finish();
    out += writer.out;
    out += std::string("\xFF\xD9", 2);
    return out;
}
