/*
 * Turns the client size into control rectangles and answers hit tests from them. layoutWindow
 * stores the result in launcher.hitRects, which hitRegionAt reads, so a size change must pass
 * through it before points are tested. The caption test builds on the same lookup.
 */
#include "ui/Layout.h"

#include <string.h>

#include "app/PauseControl.h"
#include "app/Scale.h"
#include "ui/ProgressPanel.h"

int headerHeight() {
    return S(46);
}

RECT newsRect(int W, int H, bool hasBanner, const RECT& banner) {
    RECT news;
    if (hasBanner) {
        news.left = banner.right + S(18);
        news.right = W - S(88);
    } else {
        news.left = S(24);
        news.right = W * 58 / 100;
    }
    news.top = S(66);
    news.bottom = H - S(178);
    return news;
}

static RECT makeRect(int left, int top, int right, int bottom) {
    RECT r = {left, top, right, bottom};
    return r;
}

RECT bannerFit(int W, int H) {
    int m = S(24);
    int t = S(66);
    int aH = H - S(178) - t - m;
    // With S(n) = n, a 1280 x 720 client gives aW = 718 and aH = 452; the height 403 fits. At H =
    // 600, aH is 332, so the width shrinks to 590.
    int aW = (int)((unsigned)W * 58u / 100u) - m;
    int fH = (aW * 9) / 16;
    int width = aW;
    int height = fH;
    if (fH > aH) {
        width = (aH * 16) / 9;
        height = aH;
    }
    return makeRect(m, t, m + width, t + height);
}

RECT linkSlotRect(int W, int slot) {
    int top = S(70) + slot * (S(44) + S(12));
    return makeRect(W - S(24) - S(44), top, W - S(24), top + S(44));
}

void computeLayout(int W, int H, bool hasBanner, const bool linkPresent[LinkCount],
                   RECT rects[HitRegionCount]) {
    // PtInRect finds no point in an all-zero rectangle, so absent regions can never be hit.
    memset(rects, 0, sizeof(RECT) * HitRegionCount);
    rects[HitClose] = makeRect(W - S(48), S(7), W - S(14), S(39));
    rects[HitMinimize] = makeRect(W - S(88), S(7), W - S(54), S(39));
    rects[HitStart] = makeRect(W - S(272), H - S(130), W - S(24), H - S(56));
    rects[HitRetry] = makeRect(W - S(272), H - S(46), W - S(24), H - S(18));
    rects[HitRepair] = progressGeometry(W, H).repair;
    if (hasBanner) {
        rects[HitBanner] = bannerFit(W, H);
    }
    for (int i = 0; i < LinkCount; i++) {
        if (linkPresent[i]) {
            rects[HitLink1 + i] = linkSlotRect(W, i);
        }
    }
}

void layoutWindow(HWND window, int W, int H) {
    bool hasBanner;
    bool linkPresent[LinkCount];
    {
        // The lock is held only while the flags are copied; the layout is computed from the
        // copies.
        StateLockHold hold;
        hasBanner = launcher.bannerCount > 0;
        for (int i = 0; i < LinkCount; i++) {
            linkPresent[i] = launcher.linkUrls[i][0] != 0;
        }
    }
    computeLayout(W, H, hasBanner, linkPresent, launcher.hitRects);
    InvalidateRect(window, nullptr, FALSE);
}

bool repairActive(LONG phase) {
    return phase == Ready || phase == Failed;
}

int hitRegionAt(int x, int y) {
    POINT point = {x, y};
    for (int i = 0; i < HitRegionCount; i++) {
        if (i == HitRetry && loadPhase() != Failed) {
            continue;
        }
        // Repair's region also serves the pause control, so it is skipped only when neither
        // applies.
        if (i == HitRepair && !repairActive(loadPhase()) &&
            currentPauseControl() == PauseAbsent) {
            continue;
        }
        if (PtInRect(&launcher.hitRects[i], point)) {
            return i;
        }
    }
    return -1;
}

LRESULT captionHitAt(int x, int y) {
    if (y >= headerHeight()) {
        return HTCLIENT;
    }
    // HTCLIENT over a control keeps its clicks from starting a window drag.
    return hitRegionAt(x, y) >= 0 ? HTCLIENT : HTCAPTION;
}

LRESULT captionHitTest(HWND window, LPARAM lParam) {
    // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 means -10,
    // not 65526.
    POINT point = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ScreenToClient(window, &point);
    return captionHitAt(point.x, point.y);
}
