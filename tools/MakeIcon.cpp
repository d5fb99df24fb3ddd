// Draws the logo tile at 16, 24, 32 and 48 pixels and writes them as one
// 32-bit .ico file: velmora-make-icon OUT.ico. Run it (under Wine when cross
// building) to refresh res/Velmora.ico.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/LauncherState.h"
#include "ui/Primitives.h"

// Renders one tile into top-down 0xAARRGGBB pixels; black stays transparent.
static std::vector<DWORD> renderTile(int size) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    // A negative height makes the rows run from the top down, so pixel (x, y) is at y * size + x.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Pixels that the drawing does not touch stay zero, which is what later makes them
    // transparent.
    memset(bits, 0, (size_t)size * size * 4);

    // The negative height asks for a character height of seven tenths of the tile, rounded toward
    // zero: 11 for 16 pixels, 33 for 48.
    HFONT font = CreateFontW(-(7 * size) / 10, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"KaiTi");
    // drawEmblemTile gets only the context and the rectangle, so the font is handed over through
    // the launcher state before the call.
    launcher.emblemFont = font;
    RECT tile = {0, 0, size, size};
    drawEmblemTile(dc, &tile);
    // GDI may batch its drawing, so it has to be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();

    std::vector<DWORD> pixels((size_t)size * size);
    memcpy(pixels.data(), bits, pixels.size() * 4);
    for (DWORD& p : pixels) {
        // Colours drawn by plain GDI carry no alpha of their own, so any pixel that is not black
        // is made opaque: 0x00102030 becomes 0xFF102030.
        if (p & 0x00FFFFFF) {
            p |= 0xFF000000;
        }
    }
    // A bitmap must not be deleted while it is selected. Its memory goes with it, which is why the
    // pixels were copied first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteObject(font);
    return pixels;
}

// Builds every image in memory before opening the output, because the directory in front of them
// needs their sizes.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: velmora-make-icon OUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48};
    // Must equal the number of sizes: it sets the directory's count, the first offset and the
    // number of entries written.
    const int count = 4;
    std::vector<std::vector<unsigned char>> images;
    for (int size : sizes) {
        std::vector<DWORD> pixels = renderTile(size);
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof(header);
        header.biWidth = size;
        header.biHeight = size * 2;  // colour image and mask
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        // A mask row has one bit per pixel, padded to 4 bytes: 4 bytes for 16, 24 and 32 pixels, 8
        // for 48.
        int maskStride = ((size + 31) / 32) * 4;
        std::vector<unsigned char> image(sizeof(header));
        memcpy(image.data(), &header, sizeof(header));
        // Rows run bottom-up in an icon image.
        for (int y = size - 1; y >= 0; y--) {
            const unsigned char* row = (const unsigned char*)&pixels[(size_t)y * size];
            image.insert(image.end(), row, row + size * 4);
        }
        for (int y = size - 1; y >= 0; y--) {
            std::vector<unsigned char> maskRow(maskStride, 0);
            for (int x = 0; x < size; x++) {
                if ((pixels[(size_t)y * size + x] >> 24) == 0) {
                    // A set bit means transparent, with the leftmost pixel in the highest bit: x =
                    // 10 sets 0x20 in byte 1.
                    maskRow[x / 8] |= (unsigned char)(0x80 >> (x % 8));
                }
            }
            image.insert(image.end(), maskRow.begin(), maskRow.end());
        }
        images.push_back(image);
    }

    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) {
        fprintf(stderr, "cannot write %ls\n", argv[1]);
        return 1;
    }
    WORD dirHeader[3] = {0, 1, (WORD)count};
    fwrite(dirHeader, sizeof(dirHeader), 1, out);
    // Image data starts after the 6-byte header and four 16-byte entries, at 70. The 16-pixel
    // image takes 40 + 1024 + 64 = 1128 bytes, so the next starts at 1198.
    DWORD offset = 6 + 16 * count;
    for (int i = 0; i < count; i++) {
        unsigned char entry[16] = {};
        entry[0] = (unsigned char)sizes[i];
        entry[1] = (unsigned char)sizes[i];
        WORD planes = 1, bitCount = 32;
        DWORD bytes = (DWORD)images[i].size();
        memcpy(entry + 4, &planes, 2);
        memcpy(entry + 6, &bitCount, 2);
        memcpy(entry + 8, &bytes, 4);
        memcpy(entry + 12, &offset, 4);
        fwrite(entry, sizeof(entry), 1, out);
        offset += bytes;
    }
    for (const auto& image : images) {
        fwrite(image.data(), image.size(), 1, out);
    }
    // Buffered bytes may be written only at the close, so its failure also gives exit status 1.
    return fclose(out) == 0 ? 0 : 1;
}
