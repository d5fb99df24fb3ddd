#include "ui/WindowFrame.h"

#include <utility>

#include "ui/Frame.h"
#include "ui/FrameSnapshot.h"
#include "ui/SceneCache.h"
#include "ui/SceneLayers.h"

namespace {

struct BackBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0;
    int height = 0;
};

struct WindowFrame {
    FrameSnapshot shown;  // what the window has drawn or has been asked to draw
    FrameSnapshot next;   // the next snapshot's storage, to keep its news copy
    SceneCache cache;
    BackBuffer back;
    DWORD lastStateFrame = 0;
    bool stateFrameWaiting = false;
};

WindowFrame frame;

}  // namespace

static void clientSize(HWND window, int* W, int* H) {
    RECT client;
    GetClientRect(window, &client);
    *W = client.right;
    *H = client.bottom;
}

void frameStateChanged(HWND window) {
    takeFrameSnapshot(&frame.next);
    int W;
    int H;
    clientSize(window, &W, &H);
    RECT rects[MaxChangedRects];
    int count = changedRects(makeScene(frame.shown, W, H, nullptr),
                             makeScene(frame.next, W, H, nullptr), rects);
    if (count < 0) {
        InvalidateRect(window, nullptr, FALSE);
    }
    for (int i = 0; i < count; i++) {
        InvalidateRect(window, &rects[i], FALSE);
    }
    std::swap(frame.shown, frame.next);
}

DWORD stateFrameDelay(DWORD now, DWORD last) {
    DWORD since = now - last;  // wraps with the tick count
    return since < StateFrameMs ? StateFrameMs - since : 0;
}

static void takeStateFrame(HWND window) {
    frame.lastStateFrame = GetTickCount();
    // Taken before the state is read: a change after the read posts anew.
    takeStateChanged();
    frameStateChanged(window);
}

void onStateChanged(HWND window) {
    if (frame.stateFrameWaiting) {
        return;
    }
    DWORD delay = stateFrameDelay(GetTickCount(), frame.lastStateFrame);
    if (delay == 0) {
        takeStateFrame(window);
        return;
    }
    frame.stateFrameWaiting = SetTimer(window, StateFrameTimer, delay, nullptr) != 0;
    // Without a timer there is no later: take it now.
    if (!frame.stateFrameWaiting) {
        takeStateFrame(window);
    }
}

void onStateFrameTimer(HWND window) {
    KillTimer(window, StateFrameTimer);
    frame.stateFrameWaiting = false;
    takeStateFrame(window);
}

static void deleteBackBuffer(BackBuffer* back) {
    if (back->dc) {
        SelectObject(back->dc, back->previous);
        DeleteObject(back->bitmap);
        DeleteDC(back->dc);
    }
    *back = BackBuffer();
}

static void fitBackBuffer(BackBuffer* back, HDC dc, int W, int H) {
    if (back->dc && back->width == W && back->height == H) {
        return;
    }
    deleteBackBuffer(back);
    back->dc = CreateCompatibleDC(dc);
    back->bitmap = CreateCompatibleBitmap(dc, W, H);
    back->previous = SelectObject(back->dc, back->bitmap);
    back->width = W;
    back->height = H;
}

LRESULT paintWindow(HWND window) {
    // The freshest state: whatever changed since the last look joins the
    // update region.
    frameStateChanged(window);
    int W;
    int H;
    clientSize(window, &W, &H);
    Scene scene = makeScene(frame.shown, W, H, &frame.cache);
    // A new cache changes the whole frame, whatever was asked for.
    if (W > 0 && H > 0 && !sceneCacheHolds(frame.cache, scene)) {
        InvalidateRect(window, nullptr, FALSE);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client = {0, 0, W, H};
    RECT update;
    // A minimised window has nothing to show.
    if (IntersectRect(&update, &ps.rcPaint, &client)) {
        fitBackBuffer(&frame.back, dc, W, H);
        paintCachedScene(frame.back.dc, scene, update);
        BitBlt(dc, update.left, update.top, update.right - update.left,
               update.bottom - update.top, frame.back.dc, update.left, update.top, SRCCOPY);
    }
    EndPaint(window, &ps);
    return 0;
}

void releaseWindowFrame() {
    freeSceneCache(&frame.cache);
    deleteBackBuffer(&frame.back);
    clearFrameSnapshot(&frame.shown);
    clearFrameSnapshot(&frame.next);
    // The window's timers go with it.
    frame.stateFrameWaiting = false;
}
