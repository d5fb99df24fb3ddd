/*
 * Creates a real window around launcherWindowProc, so that tests can send it messages, force a
 * paint and read back single pixels from its device context.
 */
#include "TestWindow.h"

#include "ui/Window.h"

TestWindow::TestWindow(int x, int y, int W, int H) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = launcherWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VelmoraTestWindow";
    // A second TestWindow in the process finds the class already registered; that failure is
    // ignored, since the existing class serves as well.
    RegisterClassExW(&wc);
    handle = CreateWindowExW(0, L"VelmoraTestWindow", L"", WS_POPUP, x, y, W, H, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
}

TestWindow::~TestWindow() {
    if (handle) {
        DestroyWindow(handle);
    }
}

LRESULT TestWindow::hitTestAt(int clientX, int clientY) const {
    POINT p = {clientX, clientY};
    ClientToScreen(handle, &p);
    return SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

void TestWindow::repaint() const {
    RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

uint32_t TestWindow::pixel(int x, int y) const {
    HDC dc = GetDC(handle);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(handle, dc);
    // COLORREF keeps red in the low byte, so the channels are swapped: 0x000000FF, pure red, comes
    // back as 0xFF0000.
    return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}
