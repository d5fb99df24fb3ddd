/*
 * Paints the news panel in two passes, so the frame can be kept while the text changes.
 * paintNewsFrame draws shade, outline, heading and rule; paintNewsText then writes the body and
 * version line over it. Both work from scene.news, and newsTextBounds uses the same rectangle
 * helpers as the text, so the bounds follow any change to them.
 */
#include "ui/NewsPanel.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

void newsVersionText(const TextSet& texts, const wchar_t* versionName, LONG manifestVersion,
                     wchar_t* text) {
    // The buffer must hold 64 characters; it stays an empty string when there is neither a name
    // nor a version number.
    text[0] = 0;
    if (versionName[0]) {
        copyWide(text, 64, versionName);
    } else if (manifestVersion != 0) {
        formatWide(text, 64, texts.text[TextNewsVersion], (int)manifestVersion);
    }
}

static void ruleLine(HDC dc, COLORREF colour, int y, int from, int to) {
    GdiSelect pen(dc, solidPen(colour), true);
    MoveToEx(dc, from, y, nullptr);
    LineTo(dc, to, y);
}

static int innerLeft(const RECT& news) {
    return news.left + S(18);
}

static int innerRight(const RECT& news) {
    return news.right - S(18);
}

void paintNewsFrame(HDC dc, const Scene& scene) {
    const RECT& news = scene.news;
    int iL = innerLeft(news);
    int iR = innerRight(news);
    shadeRect(dc, &news, scene.hasBackground ? 150 : 255);
    {
        GdiSelect pen(dc, solidPen(RGB(0x60, 0x4E, 0x2E)), true);
        // The null brush makes Rectangle draw only the outline and leaves the shade visible.
        GdiSelect brush(dc, GetStockObject(NULL_BRUSH), false);
        Rectangle(dc, news.left, news.top, news.right, news.bottom);
    }
    SetBkMode(dc, TRANSPARENT);
    {
        GdiSelect font(dc, launcher.labelFont, false);
        SetTextColor(dc, RGB(0xCE, 0xA8, 0x5C));
        RECT heading = {iL, news.top + S(12), iR, news.top + S(40)};
        wchar_t text[MaxTextChars];
        plainText(scene.snapshot->texts, TextNewsHeading, text);
        DrawTextW(dc, text, -1, &heading,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    int y0 = news.top + S(40) + S(2);
    // The rule is a long bright line between two shorter dark ones. With S(n) = n and a panel from
    // 24 to 742, iW is 682: the long line runs from 42 to 451, the short ones from 62 to 348.
    int iW = iR - iL;
    ruleLine(dc, RGB(0x60, 0x4E, 0x2E), y0, iL + S(20), iL + iW * 45 / 100);
    ruleLine(dc, RGB(0xCE, 0xA8, 0x5C), y0 + 1, iL, iL + iW * 60 / 100);
    ruleLine(dc, RGB(0x60, 0x4E, 0x2E), y0 + 2, iL + S(20), iL + iW * 45 / 100);
}

static RECT bodyRect(const RECT& news) {
    // The body ends S(40) above the bottom and the version line starts at S(36), so the two texts
    // do not overlap.
    RECT body = {innerLeft(news), news.top + S(52), innerRight(news), news.bottom - S(40)};
    return body;
}

static RECT versionLineRect(const RECT& news) {
    RECT line = {innerLeft(news), news.bottom - S(36), innerRight(news), news.bottom - S(10)};
    return line;
}

RECT newsTextBounds(const Scene& scene) {
    // DrawTextW clips each text to its own rectangle.
    RECT body = bodyRect(scene.news);
    RECT line = versionLineRect(scene.news);
    RECT bounds;
    UnionRect(&bounds, &body, &line);
    return bounds;
}

void paintNewsText(HDC dc, const Scene& scene) {
    const FrameSnapshot& s = *scene.snapshot;
    SetBkMode(dc, TRANSPARENT);
    {
        wchar_t welcome[MaxTextChars];
        plainText(s.texts, TextNewsWelcome, welcome);
        // body points either into the snapshot's string or at the local welcome buffer, so both
        // must live until DrawTextW returns.
        const wchar_t* body = s.newsText.empty() ? welcome : s.newsText.c_str();
        GdiSelect font(dc, launcher.bodyFont, false);
        SetTextColor(dc, RGB(0xE8, 0xE2, 0xD4));
        RECT area = bodyRect(scene.news);
        // DT_EDITCONTROL leaves out a last line that would be only partly visible, and DT_NOPREFIX
        // keeps ampersands as text.
        DrawTextW(dc, body, -1, &area,
                  DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX |
                      DT_END_ELLIPSIS);
    }
    wchar_t version[64];
    newsVersionText(s.texts, s.versionName, s.manifestVersion, version);
    GdiSelect font(dc, launcher.versionFont, false);
    SetTextColor(dc, RGB(0xCE, 0xA8, 0x5C));
    RECT line = versionLineRect(scene.news);
    DrawTextW(dc, version, -1, &line, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
