// A 32-bit top-down memory bitmap to paint into and read back, and small
// pictures built in memory, for pixel tests of the painters.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <string>

struct IPicture;

struct Canvas {
    Canvas(int canvasWidth, int canvasHeight);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Colour at (x, y) as 0xRRGGBB; flushes pending drawing first.
    uint32_t at(int x, int y) const;
    void fill(uint32_t rgb);

    int width;
    int height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint32_t* bits;
};

// Whether any pixel inside box has the colour 0xRRGGBB.
bool anyPixel(const Canvas& canvas, RECT box, uint32_t colour);

// A 24-bit BMP file of width x height whose pixel (x, y), counted from the
// top, has the colour 0xRRGGBB that colourAt returns.
std::string makeBmp(int width, int height, const std::function<uint32_t(int x, int y)>& colourAt);

// The same BMP decoded into a picture (one reference), or null.
IPicture* makePicture(int width, int height,
                      const std::function<uint32_t(int x, int y)>& colourAt);

// "RRGGBB" for failure messages.
std::string hexColour(uint32_t rgb);

// How many more GDI objects this process could create right now. Equal
// before and after some drawing exactly when the drawing leaked none.
int gdiHeadroom();
