// The column of round link buttons and the caption beside the hovered one.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// Link slot k (0..5) with its caption when hovered; nothing for a slot
// without URL.
void paintLinkButton(HDC dc, const Scene& scene, int k);

// Everything paintLinkButton may draw for slot k: the disc, one pixel past
// the region, and the caption's box.
RECT linkButtonBounds(const Scene& scene, int k);

// All six slots from the shared record as it is now.
void paintLinkButtons(HDC dc);

// The hover caption's box, left of the button's region.
RECT linkCaptionBox(const RECT& button);
