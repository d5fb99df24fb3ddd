// Writes a test JPEG for end-to-end scripts:
//   MakeJpeg OUT.jpg WIDTH HEIGHT RRGGBB [RRGGBB...]
// equal vertical bands of the given colours, left to right. Bands whose
// edges fall on multiples of 8 pixels decode to exactly these colours.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <vector>

#include "TestJpeg.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: MakeJpeg OUT.jpg WIDTH HEIGHT RRGGBB [RRGGBB...]\n");
        return 2;
    }
    int width = _wtoi(argv[2]);
    int height = _wtoi(argv[3]);
    std::vector<uint32_t> bands;
    for (int i = 4; i < argc; i++) {
        bands.push_back((uint32_t)wcstoul(argv[i], nullptr, 16));
    }
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        fprintf(stderr, "bad size\n");
        return 2;
    }
    std::string bytes = makeJpeg(width, height, [&](int x, int) {
        return bands[(size_t)x * bands.size() / (size_t)width];
    });
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) {
        return 1;
    }
    bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && written ? 0 : 1;
}
