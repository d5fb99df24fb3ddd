// Painters of the panels and controls that the frame calls, in frame order,
// between the header and the copy to the window. All draw into the back
// buffer with a transparent background mode.
#pragma once

#include <windows.h>

// Close and minimise glyphs in the header.
void paintWindowButtons(HDC dc);

// Banner carousel and news panel.
void paintBannerAndNews(HDC dc, int W, int H, bool hasBackground);

// Progress rows, bars and status line. Returns the phase of the snapshot it
// drew from, for the buttons that follow.
LONG paintProgressPanel(HDC dc, int W, int H, bool hasBackground);

void paintStartButton(HDC dc, LONG phase);
void paintLinkButtons(HDC dc);
void paintRetryButton(HDC dc, LONG phase, bool hasBackground);

// Where the progress panel shows the status line.
RECT statusLineRect(int W, int H);
