/*
 * Turns the window's mouse messages into hover and press state in launcher, and a completed click
 * into a call of runRegionAction. Moving and leaving keep hoverIndex up to date, which the cursor
 * handler and the banner timer read. Button down stores pressedIndex and button up consumes it.
 * The handlers that change what is shown end their change with a repaint.
 */
#include "ui/PointerInput.h"

#include "app/LauncherState.h"
#include "ui/Actions.h"
#include "ui/Layout.h"
#include "ui/WindowFrame.h"

// Only the controls whose look changed are repainted.
static void repaint(HWND window) {
    frameStateChanged(window);
}

int hoverRegionAt(int x, int y) {
    int region = hitRegionAt(x, y);
    if (region != HitBanner) {
        return region;
    }
    StateLockHold hold;
    int count = launcher.bannerCount;
    // The count is tested first because a modulo by zero would crash. The modulo keeps an index
    // from a longer set in range: index 4 with 3 banners looks at slot 1.
    if (count == 0 || launcher.shownBannerLinks[launcher.bannerIndex % count][0] == 0) {
        return -1;
    }
    return HitBanner;
}

void onMouseMove(HWND window, int x, int y) {
    int region = hoverRegionAt(x, y);
    if (region == launcher.hoverIndex) {
        return;
    }
    launcher.hoverIndex = region;
    // Windows drops a leave request once it has delivered the message, so it is renewed at each
    // change of region.
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = 0;
    TrackMouseEvent(&track);
    SetCursor(LoadCursorW(nullptr, region >= 0 ? IDC_HAND : IDC_ARROW));
    repaint(window);
}

void onMouseLeave(HWND window) {
    launcher.hoverIndex = -1;
    repaint(window);
}

void onLeftButtonDown(HWND window, int x, int y) {
    launcher.pressedIndex = hitRegionAt(x, y);
    // Captured even over empty space, so that the release comes back here.
    SetCapture(window);
    repaint(window);
}

void onLeftButtonUp(HWND window, int x, int y) {
    ReleaseCapture();
    int region = hitRegionAt(x, y);
    int pressed = launcher.pressedIndex;
    launcher.pressedIndex = -1;
    repaint(window);
    // An action needs the button to go up over the region it went down on.
    if (region < 0 || region != pressed) {
        return;
    }
    runRegionAction(window, region);
}

bool onSetCursor(LPARAM lParam) {
    if (LOWORD(lParam) != HTCLIENT || launcher.hoverIndex < 0) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

void onBannerTimer(HWND window) {
    {
        // The inner block ends the hold before repaint is called.
        StateLockHold hold;
        if (launcher.bannerCount < 2 || launcher.hoverIndex == HitBanner) {
            return;
        }
        launcher.bannerIndex = (launcher.bannerIndex + 1) % launcher.bannerCount;
    }
    repaint(window);
}
