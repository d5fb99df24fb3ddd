// Cost of one frame of the window, procedural backdrop and picture
// background, at the standard size and at scale 1.5, against a single
// full-window BitBlt of the same size measured in the same run.
//   bench_paint.exe [PICTURE] [FRAMES]
// PICTURE is any image file OleLoadPicture reads (the demo's bg.jpg); without
// it a 1000 x 620 gradient is made in memory.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/Startup.h"
#include "art/Picture.h"
#include "ui/Frame.h"

static double nowMs() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000.0 / frequency.QuadPart;
}

static double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

static std::string readFile(const wchar_t* path) {
    std::string bytes;
    FILE* in = _wfopen(path, L"rb");
    if (!in) {
        return bytes;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0) {
        bytes.append(buffer, n);
    }
    fclose(in);
    return bytes;
}

// A 24-bit BMP with a diagonal gradient, standing in for a photograph.
static std::string gradientBmp(int width, int height) {
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + (DWORD)stride * height;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string bytes((const char*)&file, sizeof(file));
    bytes.append((const char*)&info, sizeof(info));
    std::string row((size_t)stride, '\0');
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            row[x * 3 + 0] = (char)(x * 255 / width);
            row[x * 3 + 1] = (char)(y * 255 / height);
            row[x * 3 + 2] = (char)((x + y) & 0xFF);
        }
        bytes += row;
    }
    return bytes;
}

static void setScale(double scale) {
    HFONT* fonts[] = {&launcher.titleFont,      &launcher.startFont,      &launcher.bodyFont,
                      &launcher.labelFont,      &launcher.emblemFont,     &launcher.glyphFontLarge,
                      &launcher.glyphFontSmall, &launcher.versionFont};
    for (HFONT* font : fonts) {
        if (*font) {
            DeleteObject(*font);
            *font = nullptr;
        }
    }
    launcher.uiScale = scale;
    createFonts();
}

struct Figures {
    double paintMs;
    double blitMs;
};

// Median paintScene into a back buffer compatible with the window, and
// median copy of that buffer onto the window.
static Figures measure(HWND window, int W, int H, int frames) {
    HDC windowDc = GetDC(window);
    HDC buffer = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, W, H);
    HGDIOBJ previous = SelectObject(buffer, bitmap);

    std::vector<double> paints;
    std::vector<double> blits;
    for (int i = -2; i < frames; i++) {
        double start = nowMs();
        paintScene(buffer, W, H);
        GdiFlush();
        double painted = nowMs();
        BitBlt(windowDc, 0, 0, W, H, buffer, 0, 0, SRCCOPY);
        GdiFlush();
        double copied = nowMs();
        if (i >= 0) {  // the first two warm caches and fonts
            paints.push_back(painted - start);
            blits.push_back(copied - painted);
        }
    }

    SelectObject(buffer, previous);
    DeleteObject(bitmap);
    DeleteDC(buffer);
    ReleaseDC(window, windowDc);
    Figures figures = {median(paints), median(blits)};
    return figures;
}

int wmain(int argc, wchar_t** argv) {
    initStateLock();
    resetLauncherState();
    CoInitialize(nullptr);
    int frames = argc >= 3 ? _wtoi(argv[2]) : 31;
    if (frames < 1) {
        frames = 1;
    }

    std::string pictureBytes = argc >= 2 ? readFile(argv[1]) : gradientBmp(1000, 620);
    IPicture* picture =
        decodePicture((const unsigned char*)pictureBytes.data(), pictureBytes.size());
    if (!picture) {
        fprintf(stderr, "cannot decode the picture\n");
        return 1;
    }
    OLE_XSIZE_HIMETRIC pw = 0;
    OLE_YSIZE_HIMETRIC ph = 0;
    picture->get_Width(&pw);
    picture->get_Height(&ph);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmoraPaintBench";
    RegisterClassExW(&wc);

    printf("picture: %ls, %ld x %ld HIMETRIC; median of %d frames\n",
           argc >= 2 ? argv[1] : L"(gradient made in memory)", (long)pw, (long)ph, frames);
    printf("%-10s %-11s %14s %16s %8s\n", "client", "backdrop", "paintScene ms", "BitBlt ms",
           "ratio");

    const struct {
        int W, H;
        double scale;
    } sizes[] = {{1000, 620, 1.0}, {1500, 930, 1.5}};
    for (const auto& size : sizes) {
        setScale(size.scale);
        HWND window = CreateWindowExW(0, L"VelmoraPaintBench", L"bench", WS_POPUP | WS_VISIBLE, 0,
                                      0, size.W, size.H, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        for (int withPicture = 0; withPicture < 2; withPicture++) {
            launcher.backgroundPicture = withPicture ? picture : nullptr;
            Figures figures = measure(window, size.W, size.H, frames);
            char client[32];
            snprintf(client, sizeof(client), "%dx%d", size.W, size.H);
            printf("%-10s %-11s %14.2f %16.3f %7.1fx\n", client,
                   withPicture ? "picture" : "procedural", figures.paintMs, figures.blitMs,
                   figures.paintMs / figures.blitMs);
            fflush(stdout);
        }
        launcher.backgroundPicture = nullptr;
        DestroyWindow(window);
    }
    picture->Release();
    return 0;
}
