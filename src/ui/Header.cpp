#include "ui/Header.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/Backdrop.h"
#include "ui/GdiSelect.h"
#include "ui/Layout.h"
#include "ui/Primitives.h"

RECT logoTileRect() {
    RECT tile = {S(16), S(9), S(16) + S(28), S(9) + S(28)};
    return tile;
}

RECT titleRect(int W) {
    RECT area = {S(54), 0, W - S(110), S(46)};
    return area;
}

static void paintTitle(HDC dc, int W, const wchar_t* title) {
    SetTextCharacterExtra(dc, S(2));
    GdiSelect font(dc, launcher.titleFont, false);
    SetTextColor(dc, RGB(0xCE, 0xA8, 0x5C));
    RECT area = titleRect(W);
    DrawTextW(dc, title, -1, &area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The letter spacing belongs to the title alone.
    SetTextCharacterExtra(dc, 0);
}

void paintFrameBackdrop(HDC dc, const Scene& scene) {
    RECT client = {0, 0, scene.W, scene.H};
    HBRUSH ground = CreateSolidBrush(RGB(0x0A, 0x0A, 0x0C));
    FillRect(dc, &client, ground);
    DeleteObject(ground);
    // The straight paint keeps the whole-window layers as the reference;
    // the cache blends each layer only where it draws.
    paintBackdrop(dc, scene.W, scene.H, scene.snapshot->background.get(),
                  scene.cache != nullptr);
}

void paintHeader(HDC dc, const Scene& scene) {
    // All text from here on is drawn without a background box.
    SetBkMode(dc, TRANSPARENT);
    int W = scene.W;
    RECT band = {0, 0, W, headerHeight()};
    shadeRect(dc, &band, scene.hasBackground ? 170 : 255);
    RECT tile = logoTileRect();
    drawEmblemTile(dc, &tile);
    paintTitle(dc, W, scene.snapshot->gameTitle);
    GdiSelect pen(dc, solidPen(RGB(0x60, 0x4E, 0x2E)), true);
    MoveToEx(dc, 0, headerHeight(), nullptr);
    LineTo(dc, W, headerHeight());
}
