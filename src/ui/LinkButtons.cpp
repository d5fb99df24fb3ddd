/*
 * Paints the round link buttons from a frame snapshot: a disc, then its icon, then a caption if
 * the button is hovered. Regions, labels and hover state all come from the same snapshot, so they
 * agree within a frame. linkButtonBounds covers the caption even without hover, so one rectangle
 * serves both states.
 */
#include "ui/LinkButtons.h"

#include <wctype.h>

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"
#include "ui/LinkIcon.h"
#include "ui/Primitives.h"

RECT linkCaptionBox(const RECT& button) {
    RECT box = {button.left - S(96), button.top + S(8), button.left - S(8),
                button.bottom - S(8)};
    return box;
}

static void paintCaption(HDC dc, const RECT& button, const wchar_t* label) {
    wchar_t text[16];
    copyWide(text, 16, label);
    // An empty label is harmless here: its terminator passes through towupper unchanged.
    text[0] = (wchar_t)towupper(text[0]);
    RECT box = linkCaptionBox(button);
    drawRoundBox(dc, &box, S(4), RGB(0x0E, 0x0E, 0x10), RGB(0xCE, 0xA8, 0x5C));
    SetTextColor(dc, RGB(0xE8, 0xE2, 0xD4));
    GdiSelect font(dc, launcher.labelFont, false);
    DrawTextW(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

RECT linkButtonBounds(const Scene& scene, int k) {
    const RECT& button = scene.snapshot->hitRects[HitLink1 + k];
    // The disc reaches one pixel past the region's right and bottom edges.
    RECT bounds = {button.left - 1, button.top - 1, button.right + 2, button.bottom + 2};
    RECT caption = linkCaptionBox(button);
    // An absent slot has an all-zero region, whose caption box has its top at S(8) and its bottom
    // at -S(8), so it is empty and is left out.
    if (!IsRectEmpty(&caption)) {
        UnionRect(&bounds, &bounds, &caption);
    }
    return bounds;
}

void paintLinkButton(HDC dc, const Scene& scene, int k) {
    const FrameSnapshot& s = *scene.snapshot;
    if (!s.linkPresent[k]) {
        return;
    }
    const wchar_t* label = s.linkLabels[k];
    const RECT& button = s.hitRects[HitLink1 + k];
    int cx = (button.left + button.right) / 2;
    int cy = (button.top + button.bottom) / 2;
    int r = (button.right - button.left) / 2;
    // hoverIndex counts all hit regions, so slot k has to be compared as HitLink1 + k.
    bool hovered = s.hoverIndex == HitLink1 + k;
    COLORREF disc = hovered ? RGB(0x9E, 0x1E, 0x1E) : RGB(0x0E, 0x0E, 0x10);
    COLORREF glyph = hovered ? RGB(0xE4, 0xC4, 0x7E) : RGB(0xCE, 0xA8, 0x5C);
    drawDot(dc, cx, cy, r, disc, RGB(0xCE, 0xA8, 0x5C));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, glyph);
    // The icon gets the disc colour too, because some of its details are drawn as gaps showing the
    // disc.
    drawLinkIcon(dc, label, cx, cy, r, glyph, disc);
    if (hovered) {
        paintCaption(dc, button, label);
    }
}

void paintLinkButtons(HDC dc) {
    FrameSnapshot snapshot;
    takeFrameSnapshot(&snapshot);
    // The buttons need no client size: they sit in their regions.
    Scene scene = makeScene(snapshot, 0, 0, nullptr);
    for (int k = 0; k < LinkCount; k++) {
        paintLinkButton(dc, scene, k);
    }
}
