// A run's failure in the words of the text table: what the window's status
// line and the console's last line say.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "app/Texts.h"
#include "update/RunOutcome.h"

// The sentence for outcome into dst (capacity in characters).
void formatFailure(const RunOutcome& outcome, wchar_t* dst, size_t capacity);

// The message for a drive shortfall of this many bytes, into text (600
// characters).
void formatDiskShortfall(wchar_t* text, uint64_t shortfall);

// Writes into text (600 characters) what a write that failed with error
// tells the player: the rights text, which Retry answers by updating as
// administrator, when error calls for rights, this launcher is not
// already elevated and the game folder is for administrators alone (then
// returns 1); else the text in use for defaultText with shown (0).
int formatWriteFailure(wchar_t* text, DWORD error, TextId defaultText, const wchar_t* shown);
