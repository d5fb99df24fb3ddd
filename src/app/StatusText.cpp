#include "app/StatusText.h"

#include "app/FailureText.h"
#include "app/Texts.h"
#include "app/TextsInUse.h"

namespace {

struct StatusText {
    TextId id;
    int isError;
};

// By RunStatus.
const StatusText statusTexts[] = {
    {TextConnecting, 0},          {TextChecking, 0},          {TextCheckingAll, 0},
    {TextDownloading, 0},         {TextVerifying, 0},         {TextFinishedNamed, 0},
    {TextCurrentNamed, 0},        {TextFinishedVersion, 0},   {TextCurrentVersion, 0},
    {TextServerUnreachable, 1},   {TextUpdateUnverified, 1},  {TextOlderUpdate, 1},
    {TextSelfUpdateFailed, 1},    {TextRestarting, 0},        {TextProxySignIn, 1},
    {TextReleaseExpired, 1},
};

}  // namespace

void formatStatusLine(const StatusLine& line, wchar_t* dst, size_t capacity, int* isError) {
    if (line.status == StatusFailure) {
        *isError = 1;
        formatFailure(*line.failure, dst, capacity);
        return;
    }
    const StatusText& text = statusTexts[line.status];
    *isError = text.isError;
    switch (line.status) {
    case StatusChecking:
    case StatusCheckingAll:
    case StatusOlderUpdate:
        formatText(dst, capacity, text.id, line.number, line.count);
        return;
    case StatusDownloading:
        formatText(dst, capacity, text.id, line.number, line.count, line.text);
        return;
    case StatusVerifying:
    case StatusFinishedNamed:
    case StatusCurrentNamed:
        formatText(dst, capacity, text.id, line.text);
        return;
    case StatusFinishedVersion:
    case StatusCurrentVersion:
        formatText(dst, capacity, text.id, line.number);
        return;
    default:
        formatText(dst, capacity, text.id);
        return;
    }
}

StatusLine namedVersionStatus(const StatusLine& line, const wchar_t* versionName) {
    if (!versionName[0] ||
        (line.status != StatusFinishedVersion && line.status != StatusCurrentVersion)) {
        return line;
    }
    StatusLine named = line;
    named.status = line.status == StatusFinishedVersion ? StatusFinishedNamed : StatusCurrentNamed;
    named.number = 0;
    named.text = versionName;
    return named;
}
