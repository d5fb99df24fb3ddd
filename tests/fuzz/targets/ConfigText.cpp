// config.txt up to its first zero byte: every line taken is split at its
// first "=" with no line end left in it, and the lines written again as
// "key=value" lines split back the same.
#include <stdint.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "app/ConfigLines.h"

static bool sameLines(const std::vector<ConfigLine>& a, const std::vector<ConfigLine>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].key != b[i].key || a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    std::vector<ConfigLine> lines = splitConfigLines(text.c_str());
    std::string written;
    for (const ConfigLine& line : lines) {
        FUZZ_CHECK(line.key.find_first_of("=\r\n") == std::string::npos);
        FUZZ_CHECK(line.value.find_first_of("\r\n") == std::string::npos);
        written += line.key + "=" + line.value + "\n";
    }
    FUZZ_CHECK(written.size() <= text.size() + 1);
    FUZZ_CHECK(sameLines(splitConfigLines(written.c_str()), lines));
    return 0;
}
