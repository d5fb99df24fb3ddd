// The Start Game button.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// Gold-framed red gradient in Ready and Failed, a dark box otherwise.
void paintStartButton(HDC dc, const Scene& scene);
