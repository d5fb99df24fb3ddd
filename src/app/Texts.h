// Every text the launcher shows: status lines, captions, panel labels and
// the message box. Each has a key for launcher/strings.txt and its English
// text, which stays wherever the server gives no valid replacement.
#pragma once

#include <stddef.h>

enum TextId {
    TextStarting,
    TextConnecting,
    TextChecking,
    TextCheckingAll,
    TextDownloading,
    TextVerifying,
    TextFinishedNamed,
    TextCurrentNamed,
    TextFinishedVersion,
    TextCurrentVersion,
    TextServerUnreachable,
    TextUpdateUnverified,
    TextOlderUpdate,
    TextSelfUpdateFailed,
    TextRestarting,
    TextCannotReplace,
    TextDamaged,
    TextCannotWrite,
    TextNotOnServer,
    TextDownloadStopped,
    TextNoConnection,
    TextServerError,
    TextDiskSpace,
    TextNeedsRights,
    TextProxySignIn,
    TextElevationDeclined,
    TextElevationFailed,
    TextCannotStartUnelevated,
    TextStartGame,
    TextRetry,
    TextRepair,
    TextTotalProgress,
    TextFigures,
    TextUpToDate,
    TextReadyVersion,
    TextRateSeconds,
    TextRateMinutes,
    TextRateHours,
    TextNewsHeading,
    TextNewsVersion,
    TextNewsWelcome,
    TextCannotStart,
    TextMessageTitle,
    TextFolderUnopenable,
    TextReleaseExpired,
    TextPause,
    TextResume,
    TextPaused,
    TextCount
};

// Capacity of one text in characters, terminator included; a longer
// replacement is refused, never cut.
const size_t MaxTextChars = 256;

struct TextEntry {
    const char* key;
    const wchar_t* english;
};

// The table, in TextId order.
extern const TextEntry textTable[TextCount];

// One complete set of texts, as the launcher and each frame hold it.
struct TextSet {
    wchar_t text[TextCount][MaxTextChars];
};

// Fills set with the English texts.
void englishTexts(TextSet* set);

// The English texts, for code that shows them before any set is known.
const TextSet& englishTextSet();

// A text without placeholders as it is shown: every text is a format, so
// "%%" stands for a percent sign in captions as in status lines.
void plainText(const TextSet& set, TextId id, wchar_t* text);
