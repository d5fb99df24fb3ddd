#include "app/Scale.h"

#include "app/LauncherState.h"

double computeUiScale(int dpiY, const RECT& workArea) {
    double scale = dpiY / 96.0;
    double g1 = (workArea.right - workArea.left) * 0.94 / 1000;
    double g2 = (workArea.bottom - workArea.top) * 0.94 / 620;
    if (scale > g1) {
        scale = g1;
    }
    if (scale > g2) {
        scale = g2;
    }
    if (scale < 0.75) {
        scale = 0.75;
    }
    return scale;
}

int scaleLength(double scale, int k) {
    return (int)(k * scale + 0.5);
}

int S(int k) {
    return scaleLength(launcher.uiScale, k);
}
