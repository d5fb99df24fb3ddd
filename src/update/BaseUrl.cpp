/*
 * Checks base URLs and ends them with a "/", so that names can be appended directly; the length
 * limit counts the added slash but not the terminating zero.
 */
#include "update/BaseUrl.h"

#include <string.h>
#include <wchar.h>

#include "protocol/WireLimits.h"

bool normalizeBaseUrl(const wchar_t* value, wchar_t* baseUrl) {
    size_t length = wcslen(value);
    // An empty value gets no slash and stays empty, which counts as success.
    bool needsSlash = length > 0 && value[length - 1] != L'/';
    // Checked before the first write. A value of exactly maxBaseUrlChars passes only if it already
    // ends in "/".
    if (length + (needsSlash ? 1 : 0) > maxBaseUrlChars) {
        return false;
    }
    memcpy(baseUrl, value, length * sizeof(wchar_t));
    if (needsSlash) {
        baseUrl[length++] = L'/';
    }
    baseUrl[length] = 0;
    return true;
}

// Only ASCII letters fold: the prefixes are "http://" and "https://".
static bool startsWithIgnoringCase(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; text++, prefix++) {
        wchar_t c = *text >= L'A' && *text <= L'Z' ? (wchar_t)(*text - L'A' + L'a') : *text;
        // Also ends the loop when text is the shorter one, as its zero matches no prefix
        // character.
        if (c != *prefix) {
            return false;
        }
    }
    return true;
}

bool mirrorBaseUrl(const wchar_t* value, std::wstring* url) {
    // The length of the matched prefix, which is also where the host starts; 0 means neither
    // matched.
    size_t scheme = startsWithIgnoringCase(value, L"http://")    ? 7
                    : startsWithIgnoringCase(value, L"https://") ? 8
                                                                 : 0;
    size_t length = wcslen(value);
    // A host of at least one character that is neither a "/" nor a space.
    if (scheme == 0 || length == scheme || value[scheme] == L'/' ||
        wcspbrk(value, L" \t\r\n") != nullptr) {
        return false;
    }
    bool needsSlash = value[length - 1] != L'/';
    if (length + (needsSlash ? 1 : 0) > maxBaseUrlChars) {
        return false;
    }
    url->assign(value, length);
    if (needsSlash) {
        *url += L'/';
    }
    return true;
}
