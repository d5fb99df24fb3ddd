// The Start Game button.
#pragma once

#include <windows.h>

// Gold-framed red gradient in Ready and Failed, a dark box otherwise. phase
// is the one the progress panel's snapshot carried in the same paint.
void paintStartButton(HDC dc, LONG phase);
