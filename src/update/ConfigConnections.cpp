/*
 * Reads the download count out of config text, with one digit check serving both the single value
 * and the line scan.
 */
#include "update/ConfigConnections.h"

#include <string.h>

bool parseConnections(const wchar_t* value, int* connections) {
    // An empty value fails on its first character, before value[1] is read; "10" fails on its
    // second.
    if (value[0] < L'1' || value[0] > L'0' + MaxConnections || value[1] != 0) {
        return false;
    }
    *connections = value[0] - L'0';
    return true;
}

int configConnections(const char* text, int fallback) {
    static const char key[] = "connections=";
    const size_t keyLength = sizeof key - 1;
    int connections = fallback;
    const char* line = text;
    while (*line) {
        size_t length = strcspn(line, "\r\n");
        // One digit and the line's end: the value parseConnections takes.
        if (length == keyLength + 1 && strncmp(line, key, keyLength) == 0) {
            wchar_t value[2] = {(wchar_t)(unsigned char)line[keyLength], 0};
            // The result can be ignored: a rejected digit, as in "connections=9", leaves the
            // earlier count standing.
            parseConnections(value, &connections);
        }
        line += length;
        if (*line) {
            line++;
        }
    }
    return connections;
}
