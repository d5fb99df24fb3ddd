// The texts in use: the launcher's record holds them, under its lock, for
// the window and every sentence the launcher forms.
#pragma once

#include <stddef.h>

#include "app/Texts.h"

// Makes set the texts in use (under stateLock) and wakes the window.
void installTexts(const TextSet& set);

// Formats the text in use into dst (capacity in characters).
int formatText(wchar_t* dst, size_t capacity, TextId id, ...);

// setStatus with the text in use as the format.
void setStatusText(int isError, TextId id, ...);
