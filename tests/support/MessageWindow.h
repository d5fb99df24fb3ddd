// A hidden message-only window on the calling thread that counts what is
// posted to it, for tests of code that notifies mainWindow.
#pragma once

#include <windows.h>

struct MessageWindow {
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    // Removes the queued messages of this kind and returns how many there
    // were. Taking WM_STATE_CHANGED clears the pending post, as the
    // launcher's window does when it handles one.
    int take(UINT message);
    HWND handle = nullptr;
};
