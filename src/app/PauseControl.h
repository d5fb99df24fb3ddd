// Pause and Resume: while a run downloads, the control where Repair sits
// pauses it; the run's transfers keep their place and wait until Resume.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "app/Texts.h"

enum PauseControl { PauseAbsent = 0, PauseOffered = 1, ResumeOffered = 2 };

// What the control offers in phase: Resume while the run is paused, Pause
// while it works with bytes still to come, neither otherwise (Repair's
// own look and action then).
PauseControl pauseControlFor(LONG phase, uint64_t downloadBytesLeft, bool paused);

// The same for the window's run as it is now.
PauseControl currentPauseControl();

// Pauses or resumes the window's run as the control offers and wakes the
// window; false when it offers neither.
bool pressPauseControl();

// A paused run's status line: the bytes done of the bytes to come, by
// formatSize, in the texts given.
void formatPausedStatus(const TextSet& texts, wchar_t* dst, size_t capacity, uint64_t done,
                        uint64_t total);
