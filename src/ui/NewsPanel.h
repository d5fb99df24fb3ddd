// The news panel beside the banner, or in its place when none is shown:
// heading, rule, news or welcome text, and the version line.
#pragma once

#include <windows.h>

#include "ui/Scene.h"

// The version line: the version name cut at 63 characters, else "Version:
// %d" of a non-zero manifest version, else empty; 64 characters.
void newsVersionText(const TextSet& texts, const wchar_t* versionName, LONG manifestVersion,
                     wchar_t* text);

// What changes only with the size and the backdrop: shade, outline, heading
// and the rule under it.
void paintNewsFrame(HDC dc, const Scene& scene);

// The news (or welcome) text and the version line, inside scene.news.
void paintNewsText(HDC dc, const Scene& scene);

// Everything paintNewsText may draw: the text's and the version line's
// rectangles.
RECT newsTextBounds(const Scene& scene);
