// The Retry button, shown only after a failed run.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

void paintRetryButton(HDC dc, const Scene& scene);
