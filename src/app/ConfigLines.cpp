/*
 * Cuts config and strings text into key and value pairs. Both splitters walk the text line by line
 * and pass each candidate to takeLine, which appends to their vector.
 */
#include "app/ConfigLines.h"

#include <string.h>

// Adds the line of these bytes when it has an "=".
static void takeLine(const char* line, size_t length, std::vector<ConfigLine>* lines) {
    const char* equals = (const char*)memchr(line, '=', length);
    if (!equals) {
        return;
    }
    ConfigLine parsed;
    parsed.key.assign(line, (size_t)(equals - line));
    // For "a=b=c" the key is "a" and the value has 5 - 1 - 1 = 3 bytes, "b=c".
    parsed.value.assign(equals + 1, (size_t)(line + length - equals - 1));
    lines->push_back(parsed);
}

std::vector<ConfigLine> splitConfigLines(const char* text) {
    std::vector<ConfigLine> lines;
    const char* line = text;
    while (*line) {
        size_t length = strcspn(line, "\r\n");
        takeLine(line, length, &lines);
        line += length;
        // At the terminating zero the pointer stays put, which ends the loop. CR LF yields an
        // empty line in between, which takeLine drops.
        if (*line) {
            line++;
        }
    }
    return lines;
}

std::vector<ConfigLine> splitStringsLines(const char* text) {
    std::vector<ConfigLine> lines;
    size_t size = strnlen(text, maxStringsBytes);
    size_t at = 0;
    while (at < size) {
        size_t length = strcspn(text + at, "\r\n");
        if (at + length > size) {
            // The line runs past what is read: none of it is taken.
            break;
        }
        if (length <= maxStringsLineBytes) {
            takeLine(text + at, length, &lines);
        }
        // May step to size + 1, past the zero; the loop condition stops before that byte is read.
        at += length + 1;
    }
    return lines;
}
