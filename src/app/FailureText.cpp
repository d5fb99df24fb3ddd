/*
 * Turns a failed run or write into a sentence from the text table. formatFailure tries the table
 * of texts that take the file's path, then the plain ones, and then handles the results that need
 * a second piece of text built first.
 */
#include "app/FailureText.h"

#include "app/AdminOnlyFolder.h"
#include "app/Elevation.h"
#include "app/TextsInUse.h"
#include "net/TextHelpers.h"
#include "update/WriteFailure.h"

void formatDiskShortfall(wchar_t* text, uint64_t shortfall) {
    wchar_t size[32];
    formatSize(size, shortfall);
    formatText(text, 600, TextDiskSpace, size);
}

int formatWriteFailure(wchar_t* text, DWORD error, TextId defaultText, const wchar_t* shown) {
    // All three conditions must hold: an elevated launcher gets defaultText, because starting
    // again as administrator would gain it nothing.
    if (errorCallsForRights(error) && !processIsElevated() && gameFolderForAdministratorsOnly()) {
        formatText(text, 600, TextNeedsRights);
        return 1;
    }
    formatText(text, 600, defaultText, shown);
    return 0;
}

namespace {

struct FailureWords {
    RunResult result;
    TextId text;
};

// Failures told by a text of their own, with the file's path where it has
// a place for one.
const FailureWords namingTheFile[] = {
    {RunCannotWrite, TextCannotWrite},
    {RunCannotReplace, TextCannotReplace},
    {RunDamaged, TextDamaged},
    {RunNotOnServer, TextNotOnServer},
};
// Kept apart from namingTheFile because these texts are formatted without a path argument.
const FailureWords plainFailures[] = {
    {RunNeedsRights, TextNeedsRights},
    {RunUnreachable, TextServerUnreachable},
    {RunUnverified, TextUpdateUnverified},
    {RunProxySignIn, TextProxySignIn},
    {RunExpired, TextReleaseExpired},
};

}  // namespace

void formatFailure(const RunOutcome& outcome, wchar_t* dst, size_t capacity) {
    const wchar_t* path = outcome.path.c_str();
    for (const FailureWords& words : namingTheFile) {
        if (words.result == outcome.result) {
            formatText(dst, capacity, words.text, path);
            return;
        }
    }
    for (const FailureWords& words : plainFailures) {
        if (words.result == outcome.result) {
            formatText(dst, capacity, words.text);
            return;
        }
    }
    if (outcome.result == RunConnectionLost || outcome.result == RunServerError) {
        // The reason is a table text itself and must be complete before it goes into
        // TextDownloadStopped as that sentence's second argument.
        wchar_t reason[MaxTextChars];
        formatText(reason, MaxTextChars,
                   outcome.result == RunConnectionLost ? TextNoConnection : TextServerError);
        formatText(dst, capacity, TextDownloadStopped, path, reason);
        return;
    }
    if (outcome.result == RunDiskSpace) {
        // formatDiskShortfall writes for a buffer of 600 characters, while dst has its own
        // capacity, so the text goes through a local one.
        wchar_t text[600];
        formatDiskShortfall(text, outcome.shortfall);
        copyWide(dst, capacity, text);
        return;
    }
    // A result without a sentence leaves an empty string, so callers never read stale text in dst.
    copyWide(dst, capacity, L"");
}
