// The manifest path rules. A path the launcher takes has none of the
// forms the rules refuse; the publisher refuses every path the launcher
// would refuse, judged as the launcher reads it ("\" a separator); and a
// path Windows takes for the same file, letters in another case, is judged
// alike.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "PathRules.h"
#include "protocol/ManifestPath.h"
#include "protocol/Utf8Check.h"

static void checkTaken(const std::string& path) {
    FUZZ_CHECK(!path.empty() && isValidUtf8(path));
    FUZZ_CHECK(path.find("..") == std::string::npos && path[0] != '/');
    FUZZ_CHECK(path.find_first_of(":<>\"|?*\t\r\n") == std::string::npos);
    FUZZ_CHECK(path.find("//") == std::string::npos && path.back() != '/');
    for (unsigned char c : path) {
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path((const char*)data, size);
    const char* problem = manifestPathProblem(path, launcherEntry);
    if (!problem) {
        checkTaken(path);
        FUZZ_CHECK(!manifestPathProblem(caseFoldedPath(path), launcherEntry));
    }
    std::string launcherForm = path;
    for (char& c : launcherForm) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (pathProblem(path).empty()) {
        FUZZ_CHECK(!manifestPathProblem(launcherForm, launcherEntry));
    }
    return 0;
}
