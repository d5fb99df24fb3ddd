// strings.txt up to its first zero byte: the lines taken are config.txt's
// lines that lie whole within the bytes read and are no longer than a line
// may be, and written again they split back the same.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "app/ConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    std::vector<ConfigLine> lines = splitStringsLines(text.c_str());

    // The same lines by config.txt's rules, from the whole lines read.
    size_t read = strnlen(text.c_str(), maxStringsBytes);
    size_t whole = read;
    if (read < strlen(text.c_str()) && text[read] != '\r' && text[read] != '\n') {
        size_t end = text.find_last_of("\r\n", read);
        whole = end == std::string::npos ? 0 : end;
    }
    std::vector<ConfigLine> expected;
    for (const ConfigLine& line : splitConfigLines(text.substr(0, whole).c_str())) {
        if (line.key.size() + 1 + line.value.size() <= maxStringsLineBytes) {
            expected.push_back(line);
        }
    }
    FUZZ_CHECK(lines.size() == expected.size());
    std::string written;
    for (size_t i = 0; i < lines.size(); i++) {
        FUZZ_CHECK(lines[i].key == expected[i].key && lines[i].value == expected[i].value);
        written += lines[i].key + "=" + lines[i].value + "\n";
    }
    if (written.size() > maxStringsBytes) {
        return 0;
    }
    std::vector<ConfigLine> again = splitStringsLines(written.c_str());
    FUZZ_CHECK(again.size() == lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        FUZZ_CHECK(again[i].key == lines[i].key && again[i].value == lines[i].value);
    }
    return 0;
}
