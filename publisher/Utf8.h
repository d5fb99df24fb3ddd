// Byte-level UTF-8 checks for paths and texts the launcher converts.
#pragma once

#include <stddef.h>

#include <string>

#include "protocol/Utf8Check.h"

// Length in UTF-16 units (what Windows counts as characters) of valid UTF-8.
size_t utf16Length(const std::string& text);

// The text for a message: invalid bytes and control characters as \xNN.
std::string printable(const std::string& text);
