/*
 * Routes the window's messages to layout, painting, pointer and frame code. Messages without a
 * case, and cursor requests onSetCursor declines, end in DefWindowProcW.
 */
#include "ui/Window.h"

#include "app/LauncherState.h"
#include "ui/Layout.h"
#include "ui/PointerInput.h"
#include "ui/WindowFrame.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"

LRESULT CALLBACK launcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Painting, layout and hit tests read the shared record under its lock;
    // a window made before the lock exists gets default handling only.
    if (!stateLockReady()) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Pointer positions are two signed 16-bit client coordinates.
    int x = (short)LOWORD(lParam);
    // The cast keeps the sign: 0xFFFF becomes -1, not 65535, for a pointer above or left of the
    // client area.
    int y = (short)HIWORD(lParam);
    switch (message) {
    case WM_SIZE:
        layoutWindow(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        return paintWindow(window);
    case WM_ERASEBKGND:
        // Reports the background as erased, so Windows does not fill it before a paint, which
        // would flicker.
        return 1;
    case WM_NCHITTEST:
        // lParam goes on undecoded, because this message carries screen coordinates, unlike the
        // mouse messages below.
        return captionHitTest(window, lParam);
    case WM_SETCURSOR:
        if (onSetCursor(lParam)) {
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        onMouseMove(window, x, y);
        return 0;
    case WM_MOUSELEAVE:
        onMouseLeave(window);
        return 0;
    case WM_LBUTTONDOWN:
        onLeftButtonDown(window, x, y);
        return 0;
    case WM_LBUTTONUP:
        onLeftButtonUp(window, x, y);
        return 0;
    case WM_TIMER:
        if (wParam == StateFrameTimer) {
            onStateFrameTimer(window);
        } else {
            // Any timer other than StateFrameTimer lands here, so a new timer needs its own test
            // above.
            onBannerTimer(window);
        }
        return 0;
    case WM_STATE_CHANGED:
        onStateChanged(window);
        return 0;
    case WM_CLOSE:
        // The run is told to stop while the window still exists; DestroyWindow then sends
        // WM_DESTROY, which releases the frame and ends the message loop.
        cancelCurrentRun();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        releaseWindowFrame();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
