/*
 * Gives a test a message-only window whose posted messages it can count with take. The window
 * class is registered once per process, and each object creates and destroys its own window on the
 * calling thread.
 */
#include "MessageWindow.h"

#include "app/LauncherState.h"

MessageWindow::MessageWindow() {
    static const wchar_t* className = L"VelmoraTestMessageWindow";
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        registered = RegisterClassW(&windowClass) != 0;
    }
    handle = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

MessageWindow::~MessageWindow() {
    if (handle) {
        DestroyWindow(handle);
    }
}

int MessageWindow::take(UINT message) {
    int count = 0;
    MSG msg;
    // Passing the message as both ends of the range leaves other posted kinds queued.
    while (PeekMessageW(&msg, handle, message, message, PM_REMOVE)) {
        count++;
    }
    // As the launcher's window does: the next change may post again.
    if (message == WM_STATE_CHANGED) {
        takeStateChanged();
    }
    return count;
}
