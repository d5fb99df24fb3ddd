/*
 * Draws a header button as a centred glyph, with a rounded box beneath it on hover.
 */
#include "ui/WindowButtons.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

static void paintHeaderButton(HDC dc, const FrameSnapshot& s, int region, const wchar_t* glyph,
                              COLORREF fill, COLORREF outline) {
    RECT box = s.hitRects[region];
    // Only hover shows; a held button looks the same as an idle one.
    if (s.hoverIndex == region) {
        // An idle button draws no background of its own, so the box vanishes only because the
        // cached layers are put back before the glyph is painted again.
        drawRoundBox(dc, &box, S(4), fill, outline);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xE8, 0xE2, 0xD4));
    GdiSelect font(dc, launcher.bodyFont, false);
    DrawTextW(dc, glyph, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void paintWindowButton(HDC dc, const Scene& scene, int region) {
    // Any region other than HitClose is drawn as the minimise button.
    if (region == HitClose) {
        paintHeaderButton(dc, *scene.snapshot, HitClose, L"\u2715", RGB(0x9E, 0x1E, 0x1E),
                          RGB(0x9E, 0x1E, 0x1E));
    } else {
        paintHeaderButton(dc, *scene.snapshot, HitMinimize, L"\u2014", RGB(0x0E, 0x0E, 0x10),
                          RGB(0x60, 0x4E, 0x2E));
    }
}
