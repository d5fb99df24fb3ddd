// The server's optional launcher/strings.txt: "key=text" lines that put
// the launcher's own texts into the player's language.
#pragma once

#include <stddef.h>

#include "app/ConfigLines.h"
#include "app/Texts.h"

// The text a strings.txt line offers for a table text: valid UTF-8, not
// empty, no control characters, shorter than MaxTextChars, and with the
// English text's placeholders. False leaves the English text.
bool acceptReplacement(const wchar_t* english, const char* utf8, wchar_t* text);

// English texts with every accepted line of text put in, under the line
// rules of config.txt; unknown keys and refused lines change nothing, and
// of several lines for one key the last accepted one wins.
void parseLauncherStrings(const char* text, TextSet* set);

// Parses text and makes the result the texts in use.
void applyStringsText(const char* text);
