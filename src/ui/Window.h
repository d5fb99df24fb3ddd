// The launcher window's procedure.
#pragma once

#include <windows.h>

LRESULT CALLBACK launcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
