#include "ui/Window.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "net/TextHelpers.h"

// Status line on a dark ground; the full frame replaces it.
static void paintStatusOnly(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH ground = CreateSolidBrush(RGB(0x0A, 0x0A, 0x0C));
    FillRect(dc, &client, ground);
    DeleteObject(ground);

    wchar_t status[600];
    LONG isError;
    {
        StateLockHold hold;
        copyWide(status, 600, launcher.statusText);
        isError = launcher.statusIsError;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, isError ? RGB(0xEB, 0x6E, 0x5A) : RGB(0xE4, 0xC4, 0x7E));
    HGDIOBJ oldFont = SelectObject(dc, launcher.labelFont);
    // Where the progress panel will show its status line.
    int top = client.bottom - S(158) + S(12) + 2 * (S(22) + S(20));
    RECT area = {S(24) + S(18), top, client.right - S(300) - S(18), client.bottom - S(28)};
    DrawTextW(dc, status, -1, &area, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    EndPaint(window, &ps);
}

LRESULT CALLBACK launcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paintStatusOnly(window);
        return 0;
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
