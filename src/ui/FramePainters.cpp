// Interim bodies of the frame's later painters: the status line in its
// final place, nothing else yet. Each moves to its own file when its
// control or panel is drawn for real.
#include "ui/FramePainters.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"

RECT statusLineRect(int W, int H) {
    RECT panel = {S(24), H - S(158), W - S(300), H - S(20)};
    int iL = panel.left + S(18);
    int iR = panel.right - S(18);
    int y1 = panel.top + S(12);
    int y2 = y1 + S(22) + S(20);
    RECT status = {iL, y2 + S(22) + S(20), iR, panel.bottom - S(8)};
    return status;
}

void paintWindowButtons(HDC dc) {}

void paintBannerAndNews(HDC dc, int W, int H, bool hasBackground) {}

LONG paintProgressPanel(HDC dc, int W, int H, bool hasBackground) {
    wchar_t status[600];
    LONG isError;
    LONG phase;
    {
        StateLockHold hold;
        copyWide(status, 600, launcher.statusText);
        isError = launcher.statusIsError;
        phase = loadPhase();
    }
    SetTextColor(dc, isError ? RGB(0xEB, 0x6E, 0x5A) : RGB(0xE4, 0xC4, 0x7E));
    GdiSelect font(dc, launcher.labelFont, false);
    RECT area = statusLineRect(W, H);
    DrawTextW(dc, status, -1, &area, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    return phase;
}

void paintStartButton(HDC dc, LONG phase) {}

void paintLinkButtons(HDC dc) {}

void paintRetryButton(HDC dc, LONG phase, bool hasBackground) {}
