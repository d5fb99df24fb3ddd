// A hidden message-only window on the calling thread that counts what is
// posted to it, for tests of code that notifies mainWindow.
#pragma once

#include <windows.h>

struct MessageWindow {
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    // Removes the queued messages of this kind and returns how many there were.
    int take(UINT message);
    HWND handle = nullptr;
};
