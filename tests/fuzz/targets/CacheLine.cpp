// One state cache line (up to its first zero byte, as fgets hands it on):
// what is read, written again, reads back the same entry; the path the
// cache keeps is well-formed UTF-16 without zero units, and a valid UTF-8
// path converts back to the same bytes, as the cache writes it.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "../Utf16Reference.h"
#include "update/CacheLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    CacheLine line;
    if (!parseCacheLineText(text.c_str(), &line)) {
        return 0;
    }
    FUZZ_CHECK(line.md5.size() == 32 && text.compare(0, 32, line.md5) == 0);
    FUZZ_CHECK(line.path.find_first_of("\r\n") == std::string::npos);
    std::string written =
        formatCacheLine(line.md5.c_str(), line.size, line.lastWriteTime, line.path.c_str());
    CacheLine again;
    FUZZ_CHECK(parseCacheLineText(written.c_str(), &again));
    FUZZ_CHECK(again.md5 == line.md5 && again.size == line.size &&
               again.lastWriteTime == line.lastWriteTime && again.path == line.path);

    std::u16string path = unitsOf(cacheLinePath(line));
    FUZZ_CHECK(path.find(u'\0') == std::u16string::npos);
    std::string pathBack;
    FUZZ_CHECK(utf16ToUtf8(path, &pathBack));
    std::u16string strict;
    FUZZ_CHECK(!referenceUtf16(line.path, &strict) || (pathBack == line.path && path == strict));
    return 0;
}
