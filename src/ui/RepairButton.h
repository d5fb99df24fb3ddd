// The Repair button at the progress panel's bottom right: a run that
// hashes every game file, after a finished or a failed run; Pause and
// Resume in its place while a run downloads.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// Dark box with a gold caption when active (gold frame when hovered, a
// lighter fill and a sunk caption while held); dim and flat otherwise.
void paintRepairButton(HDC dc, const Scene& scene);
