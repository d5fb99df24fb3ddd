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
    bool accepted = wcslen(wide) < MaxTextChars && !hasControlCharacter(wide) &&
                    placeholdersMatch(english, wide);
    if (accepted) {
        copyWide(text, MaxTextChars, wide);
    }
    free(wide);
    return accepted;
}

static int textIdOf(const char* key) {
    for (int i = 0; i < TextCount; i++) {
        if (strcmp(key, textTable[i].key) == 0) {
            return i;
        }
    }
    return -1;
}

static void applyStringsLine(std::string& line, TextSet* set) {
    size_t equals = line.find('=');
    if (line.size() > maxStringsLineBytes || equals == std::string::npos) {
        return;
    }
    line[equals] = 0;
    int id = textIdOf(line.c_str());
    if (id < 0) {
        return;
    }
    wchar_t text[MaxTextChars];
    if (acceptReplacement(textTable[id].english, line.c_str() + equals + 1, text)) {
        copyWide(set->text[id], MaxTextChars, text);
    }
}

void parseLauncherStrings(const char* text, TextSet* set) {
    englishTexts(set);
    size_t size = strnlen(text, maxStringsBytes);
    size_t at = 0;
    while (at < size) {
        size_t length = strcspn(text + at, "\r\n");
        if (at + length > size) {
            // The line runs past what is read: none of it is taken.
            break;
        }
        if (length > 0) {
            std::string line(text + at, length);
            applyStringsLine(line, set);
        }
        at += length + 1;
    }
}

void applyStringsText(const char* text) {
    TextSet* set = (TextSet*)malloc(sizeof(TextSet));
    if (!set) {
        return;
    }
    parseLauncherStrings(text, set);
    installTexts(*set);
    free(set);
}
