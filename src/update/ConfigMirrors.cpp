/*
 * Scans the config text line by line into one slot per mirror number, then packs the filled slots
 * into a list.
 */
#include "update/ConfigMirrors.h"

#include <string.h>

#include "protocol/Utf16.h"
#include "update/BaseUrl.h"

std::vector<std::wstring> configMirrors(const char* text) {
    static const char key[] = "mirror";
    const size_t keyLength = sizeof key - 1;
    std::wstring byNumber[maxListedMirrors];
    const char* line = text;
    while (*line) {
        // At least one value character is required, which also keeps the two index reads below
        // inside the line.
        size_t length = strcspn(line, "\r\n");
        // "mirrorN=" and a value.
        if (length > keyLength + 2 && strncmp(line, key, keyLength) == 0 &&
            line[keyLength] >= '1' && line[keyLength] < '1' + maxListedMirrors &&
            line[keyLength + 1] == '=') {
            std::string value(line + keyLength + 2, length - keyLength - 2);
            std::wstring url;
            // A rejected URL does not clear a valid one stored earlier for that number.
            if (mirrorBaseUrl(utf8ToWideUnits(value.c_str()).c_str(), &url)) {
                byNumber[line[keyLength] - '1'] = url;
            }
        }
        line += length;
        if (*line) {
            line++;
        }
    }
    std::vector<std::wstring> mirrors;
    for (const std::wstring& url : byNumber) {
        // Gaps close up: with only mirror1 and mirror3 set, the list has two entries.
        if (!url.empty()) {
            mirrors.push_back(url);
        }
    }
    return mirrors;
}
