/*
 * Gives pixel tests a bitmap to draw on through GDI and to read directly from memory. The
 * constructor selects a DIB section into a memory DC, and at and fill work on its bits after
 * flushing GDI. makeBmp writes a picture file byte by byte from a colour function, and makePicture
 * hands that file to the decoder. gdiHeadroom and anyPixel measure what a painter left behind, in
 * GDI objects and on the canvas.
 */
#include "Canvas.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "art/Picture.h"

Canvas::Canvas(int canvasWidth, int canvasHeight) : width(canvasWidth), height(canvasHeight) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so pixel (x, y) is bits[y * width + x].
    // A positive one would turn every read upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bits = (uint32_t*)pixels;
    previous = SelectObject(dc, bitmap);
}

Canvas::~Canvas() {
    // GDI does not delete a bitmap while it is selected into a DC, so the earlier one goes back in
    // first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

uint32_t Canvas::at(int x, int y) const {
    GdiFlush();
    // The top byte of a 32-bit BI_RGB pixel has no meaning and drawing may change it, so it is
    // masked off before colours are compared.
    return bits[(size_t)y * width + x] & 0x00FFFFFF;
}

void Canvas::fill(uint32_t rgb) {
    // Drawing that GDI still holds back would otherwise land on top of the fill.
    GdiFlush();
    for (size_t i = 0; i < (size_t)width * height; i++) {
        bits[i] = rgb;
    }
}

std::string makeBmp(int width, int height,
                    const std::function<uint32_t(int x, int y)>& colourAt) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get a stride of
    // 16.
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + (DWORD)stride * height;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;  // bottom-up rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string bytes((const char*)&file, sizeof(file));
    bytes.append((const char*)&info, sizeof(info));
    std::vector<unsigned char> row((size_t)stride, 0);
    // The file stores the bottom row first, while colourAt still counts y from the top. The
    // padding bytes of the row are never written and stay zero.
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            uint32_t rgb = colourAt(x, y);
            // The bytes go blue, green, red: 0x112233 is stored as 33 22 11.
            row[x * 3 + 0] = (unsigned char)(rgb & 0xFF);
            row[x * 3 + 1] = (unsigned char)((rgb >> 8) & 0xFF);
            row[x * 3 + 2] = (unsigned char)((rgb >> 16) & 0xFF);
        }
        bytes.append((const char*)row.data(), row.size());
    }
    return bytes;
}

IPicture* makePicture(int width, int height,
                      const std::function<uint32_t(int x, int y)>& colourAt) {
    std::string bytes = makeBmp(width, height, colourAt);
    return decodePicture((const unsigned char*)bytes.data(), bytes.size());
}

std::string hexColour(uint32_t rgb) {
    char text[8];
    snprintf(text, sizeof(text), "%06X", (unsigned)(rgb & 0xFFFFFF));
    return text;
}

int gdiHeadroom() {
    std::vector<HBRUSH> brushes;
    for (;;) {
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        if (!brush || brushes.size() >= 1000000) {
            break;
        }
        brushes.push_back(brush);
    }
    for (HBRUSH brush : brushes) {
        DeleteObject(brush);
    }
    return (int)brushes.size();
}

// The right and bottom edges are outside the box, and an empty box gives false. The box must lie
// within the canvas, since at does not check its coordinates. The colour needs a zero top byte to
// match.
bool anyPixel(const Canvas& canvas, RECT box, uint32_t colour) {
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            if (canvas.at(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}
