/*
 * Replaces, reads and formats the texts the whole launcher shares, with the state lock held around
 * each access to them. Whoever changes the record wakes the window only after the inner block has
 * released the lock.
 */
#include "app/TextsInUse.h"

#include <stdarg.h>
#include <string.h>

#include "app/LauncherState.h"
#include "net/TextHelpers.h"

void installTexts(const TextSet& set) {
    {
        StateLockHold hold;
        memcpy(&launcher.texts, &set, sizeof(set));
        launcher.textsGeneration++;
    }
    postStateChanged();
}

int formatText(wchar_t* dst, size_t capacity, TextId id, ...) {
    wchar_t format[MaxTextChars];
    {
        StateLockHold hold;
        // Copying the format out first lets the formatting itself run without the lock.
        copyWide(format, MaxTextChars, launcher.texts.text[id]);
    }
    va_list args;
    va_start(args, id);
    int length = formatWideV(dst, capacity, format, args);
    va_end(args);
    return length;
}

void setStatusText(int isError, TextId id, ...) {
    {
        StateLockHold hold;
        va_list args;
        va_start(args, id);
        formatWideV(launcher.statusText, 600, launcher.texts.text[id], args);
        va_end(args);
        launcher.statusIsError = isError;
    }
    postStateChanged();
}
