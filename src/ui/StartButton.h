// The Start Game button.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// Gold-framed red gradient in Ready and Failed, a dark box otherwise.
void paintStartButton(HDC dc, const Scene& scene);

// Everything paintStartButton may draw: the button and its caption, which
// sinks by a pixel while the button is held.
RECT startButtonBounds(const Scene& scene);
