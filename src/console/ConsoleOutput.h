// Lines to the console or to whatever the output is redirected to, whole
// even when several threads print at once.
#pragma once

#include <string>

// Each adds a line end. A console gets the text as it is; a file or a
// pipe gets UTF-8.
void printLine(const std::wstring& line);
void printErrorLine(const std::wstring& line);

// The text as it stands, without adding a line end.
void printText(const std::wstring& text, bool toError);
