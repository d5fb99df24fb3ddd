/*
 * Paints the one control that reads Repair, Pause or Resume, using the state in the scene's
 * snapshot. It starts from the dim colours, replaces them when the control is active, and then
 * draws the box and the caption over it.
 */
#include "ui/RepairButton.h"

#include "app/LauncherState.h"
#include "app/PauseControl.h"
#include "app/Scale.h"
#include "ui/GdiSelect.h"
#include "ui/Layout.h"
#include "ui/Primitives.h"

void paintRepairButton(HDC dc, const Scene& scene) {
    const FrameSnapshot& s = *scene.snapshot;
    RECT button = s.hitRects[HitRepair];
    RECT caption = button;
    COLORREF fill = RGB(0x0E, 0x0E, 0x10);
    COLORREF outline = RGB(0x38, 0x30, 0x22);
    COLORREF captionColour = RGB(0x5E, 0x58, 0x4E);
    LONG pause = s.progress.pauseControl;
    // Either condition is enough, so an offer to pause lights the control even in a phase where
    // repair is not active. When neither holds, hover and press change nothing.
    if (repairActive(s.progress.phase) || pause != PauseAbsent) {
        bool hovered = s.hoverIndex == HitRepair;
        outline = hovered ? RGB(0xCE, 0xA8, 0x5C) : RGB(0x60, 0x4E, 0x2E);
        captionColour = RGB(0xCE, 0xA8, 0x5C);
        // Held down: a lighter box and the caption one device pixel lower.
        if (s.pressedIndex == HitRepair) {
            fill = RGB(0x2A, 0x22, 0x16);
            OffsetRect(&caption, 0, 1);
        }
    }
    drawRoundBox(dc, &button, S(4), fill, outline);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, captionColour);
    GdiSelect font(dc, launcher.labelFont, false);
    wchar_t text[MaxTextChars];
    // Every value other than the two offers falls back to the Repair caption.
    TextId words = pause == PauseOffered    ? TextPause
                   : pause == ResumeOffered ? TextResume
                                            : TextRepair;
    plainText(s.texts, words, text);
    DrawTextW(dc, text, -1, &caption,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}
