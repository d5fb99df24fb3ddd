// The column of round link buttons and the caption beside the hovered one.
#pragma once

#include <windows.h>

void paintLinkButtons(HDC dc);

// The hover caption's box, left of the button's region.
RECT linkCaptionBox(const RECT& button);
