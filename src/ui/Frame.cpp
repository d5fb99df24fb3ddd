#include "ui/Frame.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/Backdrop.h"
#include "ui/BannerPanel.h"
#include "ui/GdiSelect.h"
#include "ui/LinkButtons.h"
#include "ui/NewsPanel.h"
#include "ui/Primitives.h"
#include "ui/ProgressPanel.h"
#include "ui/RetryButton.h"
#include "ui/StartButton.h"
#include "ui/WindowButtons.h"

int headerHeight() {
    return S(46);
}

RECT logoTileRect() {
    RECT tile = {S(16), S(9), S(16) + S(28), S(9) + S(28)};
    return tile;
}

RECT titleRect(int W) {
    RECT area = {S(54), 0, W - S(110), S(46)};
    return area;
}

static void paintTitle(HDC dc, int W) {
    StateLockHold hold;
    SetTextCharacterExtra(dc, S(2));
    GdiSelect font(dc, launcher.titleFont, false);
    SetTextColor(dc, RGB(0xCE, 0xA8, 0x5C));
    RECT area = titleRect(W);
    DrawTextW(dc, launcher.gameTitle, -1, &area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The letter spacing belongs to the title alone.
    SetTextCharacterExtra(dc, 0);
}

static void paintHeader(HDC dc, int W, bool hasBackground) {
    RECT band = {0, 0, W, headerHeight()};
    shadeRect(dc, &band, hasBackground ? 170 : 255);
    RECT tile = logoTileRect();
    drawEmblemTile(dc, &tile);
    paintTitle(dc, W);
    GdiSelect pen(dc, solidPen(RGB(0x60, 0x4E, 0x2E)), true);
    MoveToEx(dc, 0, headerHeight(), nullptr);
    LineTo(dc, W, headerHeight());
}

void paintScene(HDC dc, int W, int H) {
    RECT client = {0, 0, W, H};
    HBRUSH ground = CreateSolidBrush(RGB(0x0A, 0x0A, 0x0C));
    FillRect(dc, &client, ground);
    DeleteObject(ground);

    bool hasBackground = paintBackdrop(dc, W, H);
    // All text from here on is drawn without a background box.
    SetBkMode(dc, TRANSPARENT);
    paintHeader(dc, W, hasBackground);

    paintWindowButtons(dc);
    bool hasBanner = paintBanner(dc);
    paintNewsPanel(dc, W, H, hasBanner, hasBackground);
    // The progress panel's snapshot carries the phase that Start Game and
    // Retry are drawn with, so that one frame never mixes two phases.
    LONG phase = paintProgressPanel(dc, W, H, hasBackground);
    paintStartButton(dc, phase);
    paintLinkButtons(dc);
    paintRetryButton(dc, phase, hasBackground);
}

LRESULT paintWindow(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    int W = client.right;
    int H = client.bottom;
    // A minimised window has nothing to show.
    if (W > 0 && H > 0) {
        HDC buffer = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, W, H);
        {
            GdiSelect selected(buffer, bitmap, false);
            paintScene(buffer, W, H);
            BitBlt(dc, 0, 0, W, H, buffer, 0, 0, SRCCOPY);
        }
        DeleteObject(bitmap);
        DeleteDC(buffer);
    }
    EndPaint(window, &ps);
    return 0;
}
