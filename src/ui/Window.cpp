#include "ui/Window.h"

#include "app/LauncherState.h"
#include "ui/Frame.h"

LRESULT CALLBACK launcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return paintWindow(window);
    case WM_ERASEBKGND:
        return 1;
    case WM_STATE_CHANGED:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_CLOSE:
        requestStop();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
