// Cost of the window's frames at the standard size and at scale 1.5, with
// the procedural backdrop and with a background picture, each against one
// full-window BitBlt of the same size measured in the same run:
//   straight  paintScene of the whole scene into a back buffer (the frame
//             as painted without the scene cache; the baseline of rebuild)
//   steady    a progress change through the real window: WM_STATE_CHANGED,
//             then the paint of what it invalidated
//   hover     the pointer onto link button 1 or off it again: one control
//   rebuild   a new background (a picture, or none again) through the real
//             window: the scene made anew and the whole frame
//   bench_paint.exe ART_DIR [FRAMES]
// ART_DIR holds bg.jpg and banner1.jpg .. banner3.jpg (the demo's art).
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "art/Picture.h"
#include "net/TextHelpers.h"
#include "ui/Frame.h"
#include "ui/Window.h"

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

static IPicture* loadPicture(const std::wstring& path) {
    std::string bytes;
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) {
        return nullptr;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0) {
        bytes.append(buffer, n);
    }
    fclose(in);
    return decodePicture((const unsigned char*)bytes.data(), bytes.size());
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

// A download in progress with banners, links and news, as a player sees it.
static void fillScene(IPicture* const* banners, int bannerCount) {
    StateLockHold hold;
    copyWide(launcher.gameTitle, 200, L"Orlen Quillon");
    copyWide(launcher.versionName, 120, L"1.0.9 Ember");
    const wchar_t* labels[LinkCount] = {L"facebook", L"telegram", L"youtube",
                                        L"discord",  L"community", L"web"};
    for (int i = 0; i < LinkCount; i++) {
        copyWide(launcher.linkLabels[i], 16, labels[i]);
        copyWide(launcher.linkUrls[i], 600, L"https://example.com/");
    }
    for (int i = 0; i < bannerCount; i++) {
        launcher.bannerPictures[i] = banners[i];  // the record holds these references
        copyWide(launcher.bannerLinks[i], 600, L"https://example.com/banner");
    }
    launcher.bannerCount = bannerCount;
    launcher.newsText = _wcsdup(
        L"Patch 1.0.9 brings the Ember Isles, a new crafting tree and hundreds of fixes.\n\n"
        L"Servers restart at noon for maintenance; the launcher keeps your game up to date.");
    copyWide(launcher.statusText, 600, L"Downloading 3 / 120: data\\maps\\ember_isles.pak");
    copyWide(launcher.currentFile, 400, L"data\\maps\\ember_isles.pak");
    launcher.fileBytesTotal = 734003200;
    launcher.totalBytesTotal = 4294967296ull;
}

static void setBackground(IPicture* picture) {
    StateLockHold hold;
    launcher.backgroundPicture = picture;  // the caller keeps its reference
}

// Median of one step over FRAMES runs, after two that warm caches and fonts.
static double timeSteps(int frames, const std::function<void(int)>& step) {
    std::vector<double> samples;
    for (int i = -2; i < frames; i++) {
        double start = nowMs();
        step(i + 2);
        GdiFlush();
        double took = nowMs() - start;
        if (i >= 0) {
            samples.push_back(took);
        }
    }
    return median(samples);
}

struct Row {
    const char* kind;
    double ms;
};

static void printRow(int W, int H, const char* backdrop, const Row& row, double blitMs) {
    printf("%dx%-5d %-11s %-9s %10.3f %10.3f %9.1fx\n", W, H, backdrop, row.kind, row.ms, blitMs,
           row.ms / blitMs);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_paint ART_DIR [FRAMES]\n");
        return 2;
    }
    initStateLock();
    resetLauncherState();
    CoInitialize(nullptr);
    int frames = argc >= 3 ? _wtoi(argv[2]) : 31;
    if (frames < 2) {
        frames = 2;
    }
    std::wstring art = argv[1];
    IPicture* picture = loadPicture(art + L"\\bg.jpg");
    IPicture* banners[3] = {};
    for (int i = 0; i < 3; i++) {
        banners[i] = loadPicture(art + L"\\banner" + std::to_wstring(i + 1) + L".jpg");
        if (!banners[i]) {
            fprintf(stderr, "cannot decode banner %d\n", i + 1);
            return 1;
        }
    }
    if (!picture) {
        fprintf(stderr, "cannot decode the background picture\n");
        return 1;
    }
    fillScene(banners, 3);
    // Keep the real pointer off the window: only our messages move it.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

    printf("median of %d frames; every time against one full-window BitBlt\n", frames);
    printf("%-10s %-11s %-9s %10s %10s %10s\n", "client", "backdrop", "frame", "ms", "BitBlt ms",
           "ratio");

    const struct {
        int W, H;
        double scale;
    } sizes[] = {{1000, 620, 1.0}, {1500, 930, 1.5}};
    for (const auto& size : sizes) {
        setScale(size.scale);
        const int W = size.W;
        const int H = size.H;
        HWND window = openBenchWindow(L"VelmoraPaintBench", launcherWindowProc, W, H);
        HDC windowDc = GetDC(window);
        HDC buffer = CreateCompatibleDC(windowDc);
        HBITMAP bitmap = CreateCompatibleBitmap(windowDc, W, H);
        HGDIOBJ previous = SelectObject(buffer, bitmap);

        RECT link = launcher.hitRects[HitLink1];
        int linkX = (link.left + link.right) / 2;
        int linkY = (link.top + link.bottom) / 2;
        for (int withPicture = 0; withPicture < 2; withPicture++) {
            setBackground(withPicture ? picture : nullptr);
            SendMessageW(window, WM_STATE_CHANGED, 0, 0);
            UpdateWindow(window);

            double blit = timeSteps(frames, [&](int) {
                BitBlt(windowDc, 0, 0, W, H, buffer, 0, 0, SRCCOPY);
            });
            Row straight = {"straight", timeSteps(frames, [&](int) {
                                paintScene(buffer, W, H);
                            })};
            Row steady = {"steady", timeSteps(frames, [&](int i) {
                              {
                                  StateLockHold hold;
                                  launcher.fileBytesDone += 65536 * (i + 1);
                                  launcher.totalBytesDone += 65536 * (i + 1);
                              }
                              SendMessageW(window, WM_STATE_CHANGED, 0, 0);
                              UpdateWindow(window);
                          })};
            Row hover = {"hover", timeSteps(frames, [&](int i) {
                             // Onto link 1 and off it to the empty backdrop.
                             LPARAM at = i % 2 ? MAKELPARAM(linkX, linkY)
                                               : MAKELPARAM(5, H / 2);
                             SendMessageW(window, WM_MOUSEMOVE, 0, at);
                             UpdateWindow(window);
                         })};
            const char* backdrop = withPicture ? "picture" : "procedural";
            for (const Row& row : {straight, steady, hover}) {
                printRow(W, H, backdrop, row, blit);
            }
            fflush(stdout);
        }
        // A new background each frame, alternately none and the picture:
        // odd frames rebuild the landscape, even ones the picture.
        std::vector<double> toLandscape;
        std::vector<double> toPicture;
        for (int i = -2; i < 2 * frames; i++) {
            bool landscape = (i & 1) != 0;
            double start = nowMs();
            setBackground(landscape ? nullptr : picture);
            SendMessageW(window, WM_STATE_CHANGED, 0, 0);
            UpdateWindow(window);
            GdiFlush();
            double took = nowMs() - start;
            if (i >= 0) {
                (landscape ? toLandscape : toPicture).push_back(took);
            }
        }
        double blit = timeSteps(frames, [&](int) {
            BitBlt(windowDc, 0, 0, W, H, buffer, 0, 0, SRCCOPY);
        });
        Row rebuildLandscape = {"rebuild", median(toLandscape)};
        Row rebuildPicture = {"rebuild", median(toPicture)};
        printRow(W, H, "procedural", rebuildLandscape, blit);
        printRow(W, H, "picture", rebuildPicture, blit);
        fflush(stdout);

        setBackground(nullptr);
        SelectObject(buffer, previous);
        DeleteObject(bitmap);
        DeleteDC(buffer);
        ReleaseDC(window, windowDc);
        DestroyWindow(window);
    }
    picture->Release();
    return 0;
}
