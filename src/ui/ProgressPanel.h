// The progress panel at the bottom left: the total row and bar, the file
// row and bar, and the status text.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "app/Texts.h"

// What the panel shows, part of the frame's snapshot (FrameSnapshot).
struct ProgressSnapshot {
    uint64_t fileBytesDone;
    uint64_t fileBytesTotal;
    uint64_t totalBytesDone;
    uint64_t totalBytesTotal;
    uint64_t downloadRate;
    uint64_t downloadBytesLeft;
    wchar_t currentFile[400];
    wchar_t statusText[600];
    LONG statusIsError;
    LONG phase;
    // What the control where Repair sits offers (a PauseControl).
    LONG pauseControl;
};

// The texts and bar values of the two rows.
struct ProgressRows {
    wchar_t totalFigures[600];
    wchar_t rateText[64];  // speed and time left; empty when not shown
    uint64_t totalBarDone;
    uint64_t totalBarTotal;
    wchar_t fileText[600];
    bool fileTextGold;        // the finished look, else the plain text colour
    wchar_t fileFigures[600];  // empty when no figures are drawn
    uint64_t fileBarDone;
    uint64_t fileBarTotal;
};

// "12.40 MB/s, 2 min left": the rate by formatSize, then the time left in
// seconds under a minute, minutes under an hour, else hours and minutes;
// empty (64 characters) for an unknown rate (0).
void formatRateText(const TextSet& texts, wchar_t* text, uint64_t rate, uint64_t bytesLeft);

// versionText is used only in Ready without a current file.
void progressRows(const ProgressSnapshot& snapshot, const TextSet& texts,
                  const wchar_t* versionText, ProgressRows* rows);

// "%ls" of the version name, or "Version %d" of the manifest version when
// the name is empty; 120 characters.
void readyVersionText(const TextSet& texts, const wchar_t* versionName, LONG manifestVersion,
                      wchar_t* text);

struct ProgressGeometry {
    RECT panel;
    RECT totalRow;
    RECT totalBar;
    RECT fileText;
    RECT fileFigures;
    RECT fileBar;
    RECT status;  // left of the Repair button
    RECT repair;  // the Repair button, at the panel's bottom right
    // Speed and time left, right-aligned in the total row; drawn with its
    // right end a gap left of the total figures.
    RECT rateText;
};

ProgressGeometry progressGeometry(int W, int H);

// What changes only with the size and the backdrop: the shade, the outline,
// the "Total progress:" label and the two bars' tracks.
void paintProgressFrame(HDC dc, int W, int H, bool hasBackground, const TextSet& texts);

// The figures, file row, bar fills and status of the snapshot over the
// panel's frame. The version is shown in Ready when there is no current
// file.
// The two halves of paintProgressContent, which never overlap: everything
// above the status text, and the status text. A changing byte count repaints
// the rows alone, clear of the Repair button beside the status.
void paintProgressRows(HDC dc, int W, int H, const ProgressSnapshot& snapshot,
                       const TextSet& texts, const wchar_t* versionName, LONG manifestVersion);
void paintProgressStatus(HDC dc, int W, int H, const ProgressSnapshot& snapshot);

void paintProgressContent(HDC dc, int W, int H, const ProgressSnapshot& snapshot,
                          const TextSet& texts, const wchar_t* versionName,
                          LONG manifestVersion);
