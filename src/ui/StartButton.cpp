/*
 * Draws the button in its enabled or disabled look from the snapshot's phase, hover and press,
 * then the caption over it.
 */
#include "ui/StartButton.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

void paintStartButton(HDC dc, const Scene& scene) {
    const FrameSnapshot& s = *scene.snapshot;
    LONG phase = s.progress.phase;
    RECT button = s.hitRects[HitStart];
    RECT caption = button;
    COLORREF captionColour;
    // Hover and press are looked at in these two phases alone; the dark box ignores both.
    if (phase == Ready || phase == Failed) {
        COLORREF left = s.hoverIndex == HitStart ? RGB(0xC4, 0x2C, 0x28)
                                                        : RGB(0x9E, 0x1E, 0x1E);
        fillRoundGradientH(dc, &button, S(4), left, RGB(0x60, 0x0E, 0x0E));
        {
            GdiSelect pen(dc, solidPen(RGB(0xCE, 0xA8, 0x5C)), true);
            // Without the hollow brush RoundRect would fill its inside and cover the gradient just
            // drawn.
            GdiSelect brush(dc, GetStockObject(NULL_BRUSH), false);
            RoundRect(dc, button.left, button.top, button.right, button.bottom, S(4), S(4));
            int inset = S(3);
            RoundRect(dc, button.left + inset, button.top + inset, button.right - inset,
                      button.bottom - inset, S(2), S(2));
        }
        // Held down: the caption sinks by one device pixel at every scale.
        if (s.pressedIndex == HitStart) {
            // Only the caption's rectangle moves, the frame stays; pressableBounds in
            // SceneLayers.cpp allows for this extra pixel.
            OffsetRect(&caption, 0, 1);
        }
        captionColour = RGB(0xE4, 0xC4, 0x7E);
    } else {
        drawRoundBox(dc, &button, S(4), RGB(0x0E, 0x0E, 0x10), RGB(0x60, 0x4E, 0x2E));
        captionColour = RGB(0x96, 0x8E, 0x7E);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, captionColour);
    SetTextCharacterExtra(dc, S(2));
    GdiSelect font(dc, launcher.startFont, false);
    wchar_t text[MaxTextChars];
    plainText(s.texts, TextStartGame, text);
    DrawTextW(dc, text, -1, &caption,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The spacing belongs to the dc, not to this call: left at S(2), it would widen the text of
    // layers painted after this one.
    SetTextCharacterExtra(dc, 0);
}
