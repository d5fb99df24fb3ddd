/*
 * Builds a full set of launcher texts from the server's strings and installs it. Parsing starts
 * from the English set and overwrites single entries, so a refused line costs only its own
 * replacement.
 */
#include "app/LauncherStrings.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/TextsInUse.h"
#include "net/TextHelpers.h"
#include "protocol/Placeholders.h"
#include "protocol/Utf8Check.h"

static bool hasControlCharacter(const wchar_t* text) {
    for (const wchar_t* c = text; *c; c++) {
        // Tabs and line breaks are refused too, as they lie below 0x20.
        if (*c < 0x20 || *c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool acceptReplacement(const wchar_t* english, const char* utf8, wchar_t* text) {
    size_t bytes = strlen(utf8);
    if (bytes == 0 || bytes > maxStringsLineBytes || !isValidUtf8(std::string(utf8, bytes))) {
        return false;
    }
    wchar_t* wide = utf8ToWide(utf8);
    // Length is counted in wide characters after conversion, and strictly below MaxTextChars
    // leaves room for the terminating zero.
    bool accepted = wcslen(wide) < MaxTextChars && !hasControlCharacter(wide) &&
                    placeholdersMatch(english, wide);
    if (accepted) {
        copyWide(text, MaxTextChars, wide);
    }
    // The converted text is owned here and freed whether or not it was accepted.
    free(wide);
    return accepted;
}

static int textIdOf(const char* key) {
    // The index found serves both textTable and TextSet::text, so the two must keep the same
    // order.
    for (int i = 0; i < TextCount; i++) {
        if (strcmp(key, textTable[i].key) == 0) {
            return i;
        }
    }
    return -1;
}

void parseLauncherStrings(const char* text, TextSet* set) {
    englishTexts(set);
    for (const ConfigLine& line : splitStringsLines(text)) {
        int id = textIdOf(line.key.c_str());
        wchar_t replacement[MaxTextChars];
        if (id >= 0 &&
            acceptReplacement(textTable[id].english, line.value.c_str(), replacement)) {
            copyWide(set->text[id], MaxTextChars, replacement);
        }
    }
}

void applyStringsText(const char* text) {
    // When the allocation fails, the texts in use stay as they are.
    TextSet* set = (TextSet*)malloc(sizeof(TextSet));
    if (!set) {
        return;
    }
    parseLauncherStrings(text, set);
    installTexts(*set);
    free(set);
}
