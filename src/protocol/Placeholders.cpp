/*
 * Cuts the conversions out of a printf format and compares those of two formats as strings. Each
 * conversion is read in the order flags, width, precision, size prefix, kind, and a "%" that does
 * not lead to a known kind this way gives false. The list from a failed call holds the conversions
 * found before the bad one, so the result must be tested first, as placeholdersMatch does.
 */
#include "protocol/Placeholders.h"

#include <wchar.h>

// The conversion kinds the launcher's texts may use; "n" (which writes) is
// not among them.
static const wchar_t* const placeholderKinds = L"diouxXcCsSeEfFgGaAp";

// Longest first, so that "ll" is not read as "l" followed by a kind "l".
static const wchar_t* const sizePrefixes[] = {L"I64", L"I32", L"hh", L"ll", L"h", L"l", L"L",
                                              L"I",   L"z",   L"j",  L"t",  L"w"};

static void skipDigitsOrStar(const wchar_t** at) {
    if (**at == L'*') {
        (*at)++;
        return;
    }
    while (**at >= L'0' && **at <= L'9') {
        (*at)++;
    }
}

static void skipSizePrefix(const wchar_t** at) {
    for (const wchar_t* prefix : sizePrefixes) {
        size_t length = wcslen(prefix);
        if (wcsncmp(*at, prefix, length) == 0) {
            *at += length;
            return;
        }
    }
}

bool formatPlaceholders(const wchar_t* format, std::vector<std::wstring>* placeholders) {
    placeholders->clear();
    for (const wchar_t* at = format; *at; at++) {
        if (*at != L'%') {
            continue;
        }
        if (at[1] == L'%') {
            at++;
            continue;
        }
        const wchar_t* start = at++;
        // wcschr also finds the terminating zero, so the end of the text has to be tested first,
        // here and at the kind.
        while (*at && wcschr(L"-+ #0", *at)) {
            at++;
        }
        skipDigitsOrStar(&at);
        if (*at == L'.') {
            at++;
            skipDigitsOrStar(&at);
        }
        skipSizePrefix(&at);
        if (*at == 0 || !wcschr(placeholderKinds, *at)) {
            return false;
        }
        // at stands on the kind, hence the + 1: "%-5.2f" is kept as six characters.
        placeholders->push_back(std::wstring(start, (size_t)(at - start) + 1));
    }
    return true;
}

bool placeholdersMatch(const wchar_t* english, const wchar_t* replacement) {
    std::vector<std::wstring> expected;
    std::vector<std::wstring> given;
    return formatPlaceholders(english, &expected) && formatPlaceholders(replacement, &given) &&
           expected == given;
}
