// The Retry button, shown only after a failed run.
#pragma once

#include <windows.h>

void paintRetryButton(HDC dc, LONG phase, bool hasBackground);
