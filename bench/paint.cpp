// Cost of the window's frames at the standard size and at scale 1.5, with
// the procedural backdrop and with a background picture, each against one
// full-window BitBlt of the same size measured in the same run:
//   straight      paintScene of the whole scene into a back buffer: the
//                 frame without the scene cache (the baseline of rebuild)
//   steady-work   a progress change as paintWindow paints it, less the
//                 platform's part: snapshot, changed rectangles, the cache
//                 copy and the live layers for them in the back buffer, and
//                 their copy to the window
//   steady-paint  the same change through the real window: the time spent
//                 in WM_PAINT, BeginPaint to EndPaint
//   steady-round  the whole round: WM_STATE_CHANGED, then UpdateWindow
//   hover-*       the same for the pointer onto link button 1 and off it
//                 again (the button and its caption box)
//   empty-paint   the platform's floor: InvalidateRect of the progress
//                 panel and UpdateWindow of a window whose WM_PAINT only
//                 calls BeginPaint and EndPaint
//   rebuild       a new background (a picture, or none again): the scene
//                 cache painted anew
//   new-bg-round  the same through the real window: WM_STATE_CHANGED, then
//                 UpdateWindow, the cache painted anew and the whole frame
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
#include "ui/FrameSnapshot.h"
#include "ui/ProgressPanel.h"
#include "ui/SceneCache.h"
#include "ui/SceneLayers.h"
#include "ui/Window.h"
#include "ui/WindowFrame.h"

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

// The launcher's window procedure with the time spent in WM_PAINT added up.
static double paintHandlerMs = 0;

static LRESULT CALLBACK timedWindowProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
    if (message != WM_PAINT) {
        return launcherWindowProc(window, message, wParam, lParam);
    }
    double start = nowMs();
    LRESULT result = launcherWindowProc(window, message, wParam, lParam);
    GdiFlush();
    paintHandlerMs += nowMs() - start;
    return result;
}

// Dispatches what the window is sent for a while, timers included, the way
// the launcher's message loop would between two changes.
static void idle(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }
}

// Medians of a round through the window and of the WM_PAINT time in it.
// Each round comes a state frame interval after the last one, as changes
// reach the window no faster.
struct RoundTimes {
    double paint;
    double round;
};

static RoundTimes timeRounds(int frames, const std::function<void(int)>& round) {
    std::vector<double> paints;
    std::vector<double> rounds;
    for (int i = -2; i < frames; i++) {
        idle(StateFrameMs + 4);
        paintHandlerMs = 0;
        double start = nowMs();
        round(i + 2);
        GdiFlush();
        double took = nowMs() - start;
        if (i >= 0) {  // the first two warm caches and fonts
            paints.push_back(paintHandlerMs);
            rounds.push_back(took);
        }
    }
    RoundTimes times = {median(paints), median(rounds)};
    return times;
}

// paintWindow's own work without BeginPaint and EndPaint: a snapshot, the
// rectangles that changed since the last one, their bounding box painted
// from the cache into a back buffer and copied to the window.
struct WorkFrame {
    WorkFrame(HDC windowDc, int width, int height) : W(width), H(height) {
        back = CreateCompatibleDC(windowDc);
        bitmap = CreateCompatibleBitmap(windowDc, W, H);
        previous = SelectObject(back, bitmap);
        RECT all = {0, 0, W, H};
        takeFrameSnapshot(&shown);
        paintCachedScene(back, makeScene(shown, W, H, &cache), all);
    }
    ~WorkFrame() {
        freeSceneCache(&cache);
        SelectObject(back, previous);
        DeleteObject(bitmap);
        DeleteDC(back);
    }
    void paint(HDC windowDc) {
        FrameSnapshot next;
        takeFrameSnapshot(&next);
        RECT rects[MaxChangedRects];
        int count = changedRects(makeScene(shown, W, H, nullptr), makeScene(next, W, H, nullptr),
                                 rects);
        shown = next;
        RECT update = {0, 0, W, H};
        if (count >= 0) {
            SetRectEmpty(&update);
            for (int i = 0; i < count; i++) {
                UnionRect(&update, &update, &rects[i]);
            }
        }
        if (IsRectEmpty(&update)) {
            return;
        }
        paintCachedScene(back, makeScene(shown, W, H, &cache), update);
        BitBlt(windowDc, update.left, update.top, update.right - update.left,
               update.bottom - update.top, back, update.left, update.top, SRCCOPY);
    }
    int W;
    int H;
    HDC back;
    HBITMAP bitmap;
    HGDIOBJ previous;
    SceneCache cache;
    FrameSnapshot shown;
};

static void advanceProgress(int i) {
    StateLockHold hold;
    launcher.fileBytesDone += 65536 * (i + 1);
    launcher.totalBytesDone += 65536 * (i + 1);
}

static void printRow(int W, int H, const char* backdrop, const char* kind, double ms,
                     double blitMs) {
    printf("%dx%-5d %-11s %-13s %10.3f %10.3f %9.1fx\n", W, H, backdrop, kind, ms, blitMs,
           ms / blitMs);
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
    printf("%-10s %-11s %-13s %10s %10s %10s\n", "client", "backdrop", "frame", "ms", "BitBlt ms",
           "ratio");

    const struct {
        int W, H;
        double scale;
    } sizes[] = {{1000, 620, 1.0}, {1500, 930, 1.5}};
    for (const auto& size : sizes) {
        setScale(size.scale);
        const int W = size.W;
        const int H = size.H;
        RECT panel = progressGeometry(W, H).panel;
        HWND window = openBenchWindow(L"VelmoraPaintBench", timedWindowProc, W, H);
        HDC windowDc = GetDC(window);
        HDC buffer = CreateCompatibleDC(windowDc);
        HBITMAP bitmap = CreateCompatibleBitmap(windowDc, W, H);
        HGDIOBJ previous = SelectObject(buffer, bitmap);
        auto fullBlit = [&] {
            return timeSteps(frames, [&](int) {
                BitBlt(windowDc, 0, 0, W, H, buffer, 0, 0, SRCCOPY);
            });
        };

        RECT link = launcher.hitRects[HitLink1];
        LPARAM onLink = MAKELPARAM((link.left + link.right) / 2, (link.top + link.bottom) / 2);
        LPARAM offLink = MAKELPARAM(5, H / 2);  // the backdrop left of the banner
        double blit = 0;
        for (int withPicture = 0; withPicture < 2; withPicture++) {
            setBackground(withPicture ? picture : nullptr);
            SendMessageW(window, WM_STATE_CHANGED, 0, 0);
            UpdateWindow(window);
            const char* backdrop = withPicture ? "picture" : "procedural";

            blit = fullBlit();
            printRow(W, H, backdrop, "straight", timeSteps(frames, [&](int) {
                         paintScene(buffer, W, H);
                     }), blit);
            {
                WorkFrame work(windowDc, W, H);
                printRow(W, H, backdrop, "steady-work", timeSteps(frames, [&](int i) {
                             advanceProgress(i);
                             work.paint(windowDc);
                         }), blit);
                printRow(W, H, backdrop, "hover-work", timeSteps(frames, [&](int i) {
                             launcher.hoverIndex = i % 2 ? HitLink1 : -1;
                             work.paint(windowDc);
                         }), blit);
                launcher.hoverIndex = -1;
            }
            RoundTimes steady = timeRounds(frames, [&](int i) {
                advanceProgress(i);
                SendMessageW(window, WM_STATE_CHANGED, 0, 0);
                UpdateWindow(window);
            });
            printRow(W, H, backdrop, "steady-paint", steady.paint, blit);
            printRow(W, H, backdrop, "steady-round", steady.round, blit);
            RoundTimes hover = timeRounds(frames, [&](int i) {
                SendMessageW(window, WM_MOUSEMOVE, 0, i % 2 ? onLink : offLink);
                UpdateWindow(window);
            });
            printRow(W, H, backdrop, "hover-paint", hover.paint, blit);
            printRow(W, H, backdrop, "hover-round", hover.round, blit);
            SendMessageW(window, WM_MOUSEMOVE, 0, offLink);
            UpdateWindow(window);
            fflush(stdout);
        }

        // A new background each time, alternately none and the picture:
        // the scene cache painted anew alone, and through the window with
        // the whole frame after it.
        for (int throughWindow = 0; throughWindow < 2; throughWindow++) {
            std::vector<double> toLandscape;
            std::vector<double> toPicture;
            SceneCache cache;
            for (int i = -2; i < 2 * frames; i++) {
                bool landscape = (i & 1) != 0;
                idle(throughWindow ? StateFrameMs + 4 : 0);
                setBackground(landscape ? nullptr : picture);
                FrameSnapshot snapshot;
                takeFrameSnapshot(&snapshot);
                double start = nowMs();
                if (throughWindow) {
                    SendMessageW(window, WM_STATE_CHANGED, 0, 0);
                    UpdateWindow(window);
                } else {
                    buildSceneCache(&cache, windowDc, makeScene(snapshot, W, H, &cache));
                }
                GdiFlush();
                double took = nowMs() - start;
                if (i >= 0) {
                    (landscape ? toLandscape : toPicture).push_back(took);
                }
            }
            freeSceneCache(&cache);
            const char* kind = throughWindow ? "new-bg-round" : "rebuild";
            printRow(W, H, "procedural", kind, median(toLandscape), blit);
            printRow(W, H, "picture", kind, median(toPicture), blit);
        }
        setBackground(nullptr);

        // The same size of window, painting nothing: what every WM_PAINT
        // costs here before the launcher draws a pixel.
        ShowWindow(window, SW_HIDE);
        HWND plain = openBenchWindow(L"VelmoraPaintBenchPlain", DefWindowProcW, W, H);
        printRow(W, H, "-", "empty-paint", timeSteps(frames, [&](int) {
                     InvalidateRect(plain, &panel, FALSE);
                     UpdateWindow(plain);
                 }), blit);
        DestroyWindow(plain);
        fflush(stdout);

        SelectObject(buffer, previous);
        DeleteObject(bitmap);
        DeleteDC(buffer);
        ReleaseDC(window, windowDc);
        DestroyWindow(window);
    }
    picture->Release();
    return 0;
}
