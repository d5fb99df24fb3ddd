/*
 * Lays out the progress panel and paints it from a ProgressSnapshot. progressGeometry anchors the
 * rectangles to the window's bottom edge, and each painter that needs them calls it afresh, so
 * frame, rows and status line up only when they are given the same W and H. paintProgressFrame has
 * to come first, because the rows and the status are drawn over its shade and tracks. progressRows
 * turns the counts into texts and bar values without drawing, and paintProgressRows then puts them
 * on the dc.
 */
#include "ui/ProgressPanel.h"

#include "app/LauncherState.h"
#include "app/Scale.h"
#include "net/TextHelpers.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

static RECT makeRect(int left, int top, int right, int bottom) {
    RECT r = {left, top, right, bottom};
    return r;
}

ProgressGeometry progressGeometry(int W, int H) {
    ProgressGeometry g;
    // Taking S(n) as n and H as 600, the panel runs from 442 to 580, the text rows start at 454
    // and 496, their bars at 476 and 518, and the status at 538.
    g.panel = makeRect(S(24), H - S(158), W - S(300), H - S(20));
    int iL = g.panel.left + S(18);
    int iR = g.panel.right - S(18);
    int y1 = g.panel.top + S(12);
    int y2 = y1 + S(22) + S(20);
    g.totalRow = makeRect(iL, y1, iR, y1 + S(20));
    // Clear of the "Total progress:" label.
    g.rateText = makeRect(iL + S(130), y1, iR, y1 + S(20));
    g.totalBar = makeRect(iL, y1 + S(22), iR, y1 + S(22) + S(10));
    // The file text stops S(200) before the row's end to leave room for the figures, which are
    // right-aligned over the full row.
    g.fileText = makeRect(iL, y2, iR - S(200), y2 + S(20));
    g.fileFigures = makeRect(iL, y2, iR, y2 + S(20));
    g.fileBar = makeRect(iL, y2 + S(22), iR, y2 + S(22) + S(10));
    g.repair = makeRect(iR - S(84), g.panel.bottom - S(32), iR, g.panel.bottom - S(10));
    // Computed after g.repair, whose left edge limits how wide the status may become.
    g.status = makeRect(iL, y2 + S(22) + S(20), g.repair.left - S(12), g.panel.bottom - S(8));
    return g;
}

void readyVersionText(const TextSet& texts, const wchar_t* versionName, LONG manifestVersion,
                      wchar_t* text) {
    if (versionName[0]) {
        copyWide(text, 120, versionName);
    } else {
        formatWide(text, 120, texts.text[TextReadyVersion], (int)manifestVersion);
    }
}

// Whole percent of done in total, 0 for an empty total; not held at 100.
static int percentOf(uint64_t done, uint64_t total) {
    if (total == 0) {
        return 0;
    }
    // The fraction is cut off, so 999 of 1000 gives 99. With 3 of 2 this gives 150, while the
    // bar's fill stops at the track's width.
    return (int)((double)done * 100.0 / (double)total);
}

static void figures(const TextSet& texts, wchar_t* text, int percent, uint64_t done,
                    uint64_t total) {
    wchar_t a[32];
    wchar_t b[32];
    formatSize(a, done);
    formatSize(b, total);
    formatWide(text, 600, texts.text[TextFigures], percent, a, b);
}

void formatRateText(const TextSet& texts, wchar_t* text, uint64_t rate, uint64_t bytesLeft) {
    text[0] = 0;
    if (rate == 0) {
        return;
    }
    wchar_t speed[32];
    formatSize(speed, rate);
    // Rounded up, so 1000 bytes at 300 a second give 4 seconds and a last partial second still
    // counts. Testing the remainder avoids adding to bytesLeft, which could overflow.
    uint64_t seconds = bytesLeft / rate + (bytesLeft % rate != 0 ? 1 : 0);
    if (seconds < 60) {
        formatWide(text, 64, texts.text[TextRateSeconds], speed, (int)seconds);
    } else if (seconds < 3600) {
        // Whole minutes, cut down: 119 seconds show as 1 minute and 3599 as 59.
        formatWide(text, 64, texts.text[TextRateMinutes], speed, (int)(seconds / 60));
    } else {
        uint64_t hours = seconds / 3600;
        // 7500 seconds give 2 hours and 5 minutes. The limit on hours keeps the cast to int in
        // range when a tiny rate meets a huge remainder.
        formatWide(text, 64, texts.text[TextRateHours], speed, hours > 99999 ? 99999 : (int)hours,
                   (int)(seconds % 3600 / 60));
    }
}

void progressRows(const ProgressSnapshot& s, const TextSet& texts, const wchar_t* versionText,
                  ProgressRows* rows) {
    bool ready = s.phase == Ready;
    rows->rateText[0] = 0;
    if (s.phase == Working) {
        formatRateText(texts, rows->rateText, s.downloadRate, s.downloadBytesLeft);
    }
    // A finished run that had nothing to count shows a bare 100% instead of a percentage with two
    // zero sizes.
    if (ready && s.totalBytesTotal == 0) {
        copyWide(rows->totalFigures, 600, L"100%");
    } else {
        int percent = ready ? 100 : percentOf(s.totalBytesDone, s.totalBytesTotal);
        figures(texts, rows->totalFigures, percent, s.totalBytesDone, s.totalBytesTotal);
    }
    // 1 of 1 fills the bar whatever the counts say. Passing a total of 0 on would leave it empty,
    // as progressFillWidth returns 0 for that.
    rows->totalBarDone = ready ? 1 : s.totalBytesDone;
    rows->totalBarTotal = ready ? 1 : s.totalBytesTotal;

    // Defaults for the case without a current file outside Ready, which returns early: no texts,
    // and a done value of 0 that draws no fill.
    rows->fileText[0] = 0;
    rows->fileFigures[0] = 0;
    rows->fileTextGold = false;
    rows->fileBarDone = 0;
    rows->fileBarTotal = s.fileBytesTotal;
    if (ready && s.currentFile[0] == 0) {
        wchar_t line[400];
        formatWide(line, 400, texts.text[TextUpToDate], versionText);
        copyWide(rows->fileText, 600, line);
        rows->fileTextGold = true;
        copyWide(rows->fileFigures, 600, L"100%");
        rows->fileBarDone = 1;
        rows->fileBarTotal = 1;
        return;
    }
    if (s.currentFile[0] == 0) {
        return;
    }
    copyWide(rows->fileText, 600, s.currentFile);
    // In Ready, a count of exactly 1 of 1 is read as a mark for a finished file, not as a size of
    // one byte, so it gets the gold text and a bare 100%.
    if (ready && s.fileBytesDone == 1 && s.fileBytesTotal == 1) {
        rows->fileTextGold = true;
        copyWide(rows->fileFigures, 600, L"100%");
        rows->fileBarDone = 1;
        rows->fileBarTotal = 1;
        return;
    }
    figures(texts, rows->fileFigures, percentOf(s.fileBytesDone, s.fileBytesTotal),
            s.fileBytesDone, s.fileBytesTotal);
    rows->fileBarDone = s.fileBytesDone;
    rows->fileBarTotal = s.fileBytesTotal;
}

static void drawLine(HDC dc, const wchar_t* text, RECT area, COLORREF colour, UINT flags) {
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &area, flags);
}

static const COLORREF PlainText = RGB(0xE8, 0xE2, 0xD4);

void paintProgressFrame(HDC dc, int W, int H, bool hasBackground, const TextSet& texts) {
    ProgressGeometry g = progressGeometry(W, H);
    // Over a picture the shade lets part of it through; without one, alpha 255 paints the panel
    // opaque.
    shadeRect(dc, &g.panel, hasBackground ? 175 : 255);
    {
        GdiSelect pen(dc, solidPen(RGB(0x60, 0x4E, 0x2E)), true);
        // The empty brush keeps Rectangle from painting over the shade inside the outline.
        GdiSelect brush(dc, GetStockObject(NULL_BRUSH), false);
        Rectangle(dc, g.panel.left, g.panel.top, g.panel.right, g.panel.bottom);
    }
    // Neither the label nor the tracks touch what is drawn over them later.
    SetBkMode(dc, TRANSPARENT);
    GdiSelect font(dc, launcher.labelFont, false);
    wchar_t label[MaxTextChars];
    plainText(texts, TextTotalProgress, label);
    drawLine(dc, label, g.totalRow, PlainText, DT_SINGLELINE | DT_NOPREFIX);
    drawProgressTrack(dc, &g.totalBar);
    drawProgressTrack(dc, &g.fileBar);
}

void paintProgressRows(HDC dc, int W, int H, const ProgressSnapshot& s, const TextSet& texts,
                       const wchar_t* versionName, LONG manifestVersion) {
    ProgressGeometry g = progressGeometry(W, H);
    wchar_t version[120] = L"";
    // The same condition under which progressRows reads the version text; otherwise the empty
    // string is passed and stays unused.
    if (s.phase == Ready && s.currentFile[0] == 0) {
        readyVersionText(texts, versionName, manifestVersion, version);
    }
    ProgressRows rows;
    progressRows(s, texts, version, &rows);

    const COLORREF gold = RGB(0xCE, 0xA8, 0x5C);
    SetBkMode(dc, TRANSPARENT);
    GdiSelect font(dc, launcher.labelFont, false);
    drawLine(dc, rows.totalFigures, g.totalRow, PlainText,
             DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    if (rows.rateText[0]) {
        // Right-aligned a gap left of the figures, whatever their width.
        RECT figures = g.totalRow;
        // DT_CALCRECT only measures, and writes the size into the local rectangle. Figures 90
        // pixels wide and a gap of 24 make the rate end 114 pixels before the row's right end. The
        // font must already be selected, or the width would be that of another font.
        DrawTextW(dc, rows.totalFigures, -1, &figures,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        RECT rate = g.rateText;
        rate.right -= (figures.right - figures.left) + S(24);
        drawLine(dc, rows.rateText, rate, RGB(0xB4, 0xA8, 0x90),
                 DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    drawProgressFill(dc, &g.totalBar, rows.totalBarDone, rows.totalBarTotal);

    drawLine(dc, rows.fileText, g.fileText, rows.fileTextGold ? gold : PlainText,
             DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (rows.fileFigures[0]) {
        drawLine(dc, rows.fileFigures, g.fileFigures, PlainText,
                 DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
    drawProgressFill(dc, &g.fileBar, rows.fileBarDone, rows.fileBarTotal);
}

void paintProgressStatus(HDC dc, int W, int H, const ProgressSnapshot& s) {
    ProgressGeometry g = progressGeometry(W, H);
    SetBkMode(dc, TRANSPARENT);
    GdiSelect font(dc, launcher.labelFont, false);
    COLORREF statusColour = s.statusIsError ? RGB(0xEB, 0x6E, 0x5A) : RGB(0xE4, 0xC4, 0x7E);
    // Long messages wrap within the status rectangle, and the ellipsis marks text that does not
    // fit.
    drawLine(dc, s.statusText, g.status, statusColour,
             DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paintProgressContent(HDC dc, int W, int H, const ProgressSnapshot& s,
                          const TextSet& texts, const wchar_t* versionName,
                          LONG manifestVersion) {
    paintProgressRows(dc, W, H, s, texts, versionName, manifestVersion);
    paintProgressStatus(dc, W, H, s);
}
