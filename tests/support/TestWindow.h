// A window of its own class running the launcher's window procedure, for
// in-process tests of painting, layout and hit testing.
#pragma once

#include <windows.h>
#include <stdint.h>

struct TestWindow {
    // A popup at (x, y) in screen coordinates, hidden until shown.
    TestWindow(int x, int y, int W, int H);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // WM_NCHITTEST for a client point, sent as the system sends it.
    LRESULT hitTestAt(int clientX, int clientY) const;

    // Paints at once and returns the colour at a client point, 0xRRGGBB.
    void repaint() const;
    uint32_t pixel(int x, int y) const;

    HWND handle;
};
