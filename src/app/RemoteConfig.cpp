#include "app/RemoteConfig.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "app/ConfigLines.h"
#include "app/LauncherState.h"
#include "net/TextHelpers.h"

static bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static bool isWebUrl(const wchar_t* text) {
    return wcsncmp(text, L"https://", 8) == 0 || wcsncmp(text, L"http://", 7) == 0;
}

// Link number from the digits at the key's fifth character on; the rest of
// the key is ignored. Saturates so that long digit runs stay out of range.
static int linkNumber(const char* digits) {
    int n = 0;
    for (; *digits >= '0' && *digits <= '9'; digits++) {
        n = n * 10 + (*digits - '0');
        if (n > 1000) {
            n = 1000;
        }
    }
    return n;
}

bool isPlainExeName(const wchar_t* value) {
    // A bare file name, started from gameDir; and a program of its own, not
    // a script that the system would hand to another program. Cutting a
    // longer name could leave another extension at its end.
    size_t length = wcslen(value);
    if (length <= 4 || length > 259 || wcspbrk(value, L"\\/:")) {
        return false;
    }
    const wchar_t* extension = value + length - 4;
    const wchar_t* exe = L".exe";
    for (int i = 0; i < 4; i++) {
        wchar_t c = extension[i];
        if (c >= L'A' && c <= L'Z') {
            c = (wchar_t)(c - L'A' + L'a');
        }
        if (c != exe[i]) {
            return false;
        }
    }
    return true;
}

// One key=value line; called with stateLock held.
static void applyConfigLine(const char* key, const wchar_t* value) {
    if (strcmp(key, "title") == 0) {
        if (value[0]) {
            copyWide(launcher.gameTitle, 200, value);
        }
        return;
    }
    if (strcmp(key, "exe") == 0) {
        if (isPlainExeName(value)) {
            copyWide(launcher.gameExe, 260, value);
        }
        return;
    }
    if (strcmp(key, "args") == 0) {
        copyWide(launcher.gameArgs, 512, value);
        return;
    }
    if (strcmp(key, "versionname") == 0) {
        copyWide(launcher.versionName, 120, value);
        return;
    }
    if (strcmp(key, "connections") == 0) {
        parseConnections(value, &launcher.connections);
        return;
    }
    if (startsWith(key, "link") && key[4] >= '0' && key[4] <= '9') {
        int n = linkNumber(key + 4);
        const wchar_t* bar = wcschr(value, L'|');
        if (n < 1 || n > LinkCount || !bar || !isWebUrl(bar + 1)) {
            return;
        }
        size_t labelLength = (size_t)(bar - value);
        wchar_t* label = launcher.linkLabels[n - 1];
        size_t keep = labelLength < 15 ? labelLength : 15;
        wmemcpy(label, value, keep);
        label[keep] = 0;
        copyWide(launcher.linkUrls[n - 1], 600, bar + 1);
        return;
    }
    if (startsWith(key, "bannerlink")) {
        long n = strtol(key + 10, nullptr, 10);
        if (n >= 1 && n <= BannerSlots && isWebUrl(value)) {
            copyWide(launcher.bannerLinks[n - 1], 600, value);
        }
    }
}

void applyConfigText(const char* text) {
    for (const ConfigLine& line : splitConfigLines(text)) {
        wchar_t* value = utf8ToWide(line.value.c_str());
        EnterCriticalSection(&stateLock);
        applyConfigLine(line.key.c_str(), value);
        LeaveCriticalSection(&stateLock);
        free(value);
    }
}

void applyNewsText(const char* text) {
    wchar_t* news = newWideCopy(newsText(text));
    EnterCriticalSection(&stateLock);
    free(launcher.newsText);
    launcher.newsText = news;
    launcher.newsGeneration++;
    LeaveCriticalSection(&stateLock);
}
