// config.txt's mirror lines, up to the first zero byte: at most one base
// URL per number, each taken again unchanged as a mirror, and the list
// written back as mirror lines in UTF-8 reads back the same.
#include <stdint.h>

#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "../Utf16Reference.h"
#include "update/BaseUrl.h"
#include "update/ConfigMirrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    std::vector<std::wstring> mirrors = configMirrors(text.c_str());
    FUZZ_CHECK(mirrors.size() <= (size_t)maxListedMirrors);
    std::string written;
    for (size_t i = 0; i < mirrors.size(); i++) {
        std::wstring again;
        FUZZ_CHECK(mirrorBaseUrl(mirrors[i].c_str(), &again) && again == mirrors[i]);
        std::string utf8;
        FUZZ_CHECK(utf16ToUtf8(unitsOf(mirrors[i]), &utf8));
        written += "mirror" + std::to_string(i + 1) + "=" + utf8 + "\n";
    }
    FUZZ_CHECK(configMirrors(written.c_str()) == mirrors);
    return 0;
}
