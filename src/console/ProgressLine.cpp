#include "console/ProgressLine.h"

#include "net/TextHelpers.h"

std::wstring progressLine(uint64_t done, uint64_t total, uint64_t rate) {
    // Nothing to do counts as done; more than the total (a chunked file
    // counted anew) shows as all of it.
    int percent = 100;
    if (total > 0 && done < total) {
        percent = (int)((double)done * 100.0 / (double)total);
    }
    wchar_t doneText[32];
    wchar_t totalText[32];
    formatSize(doneText, done);
    formatSize(totalText, total);
    wchar_t line[128];
    formatWide(line, 128, L"%3d%%  %ls of %ls", percent, doneText, totalText);
    std::wstring text = line;
    if (rate > 0) {
        wchar_t rateText[32];
        formatSize(rateText, rate);
        text += L"  ";
        text += rateText;
        text += L"/s";
    }
    return text;
}

std::wstring fileStartedLine(int number, int count, const wchar_t* path) {
    wchar_t prefix[48];
    formatWide(prefix, 48, L"[%d/%d] ", number, count);
    return prefix + std::wstring(path);
}
