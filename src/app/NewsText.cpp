#include "app/NewsText.h"

#include "protocol/Utf16.h"
#include "protocol/Utf8Check.h"

std::wstring newsText(const char* text) {
    // The panel measures the news on every paint, under the lock: the first
    // 64 KiB of text are plenty, cut between characters.
    std::string kept(text, utf8PrefixLength(text, maxNewsBytes));
    return utf8ToWideUnits(kept.c_str());
}
