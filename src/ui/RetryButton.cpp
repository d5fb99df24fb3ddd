/*
 * Draws the Retry button from the scene's snapshot when the phase is Failed, and leaves the dc
 * untouched in other phases.
 */
#include "ui/RetryButton.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

void paintRetryButton(HDC dc, const Scene& scene) {
    const FrameSnapshot& s = *scene.snapshot;
    if (s.progress.phase != Failed) {
        return;
    }
    RECT button = s.hitRects[HitRetry];
    COLORREF fill = RGB(0x0E, 0x0E, 0x10);
    if (scene.hasBackground) {
        // Shaded before the box, whose fill is solid: the shade stays visible only in the corners
        // outside the rounding.
        shadeRect(dc, &button, 150);
        fill = RGB(0x0A, 0x0A, 0x0C);
    }
    COLORREF outline = s.hoverIndex == HitRetry ? RGB(0xCE, 0xA8, 0x5C)
                                                      : RGB(0x60, 0x4E, 0x2E);
    drawRoundBox(dc, &button, S(4), fill, outline);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xCE, 0xA8, 0x5C));
    GdiSelect font(dc, launcher.labelFont, false);
    wchar_t text[MaxTextChars];
    plainText(s.texts, TextRetry, text);
    DrawTextW(dc, text, -1, &button,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
