/*
 * Cuts a byte range at each LF by length, so zero bytes stay in their line.
 */
#include "protocol/TextLines.h"

#include <string.h>

std::vector<std::string> textLines(const char* bytes, size_t size) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < size) {
        const char* end = (const char*)memchr(bytes + at, '\n', size - at);
        size_t lineEnd = end ? (size_t)(end - bytes) : size;
        lines.emplace_back(bytes + at, lineEnd - at);
        // A final LF adds no empty line: "a\n" gives one line, empty input none.
        at = end ? lineEnd + 1 : size;
        if (!lines.back().empty() && lines.back().back() == '\r') {
            lines.back().pop_back();
        }
    }
    return lines;
}
