// launcher/keys.txt: what is read stays within the form's limits, and
// written again reads back the same value and writes the same text.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "protocol/KeysText.h"

static bool sameKeys(const KeysText& a, const KeysText& b) {
    return a.version == b.version && a.expires == b.expires && a.releaseKeys == b.releaseKeys &&
           a.nextRoots == b.nextRoots && a.nextThreshold == b.nextThreshold;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeysText keys;
    if (!parseKeysText((const char*)data, size, &keys)) {
        return 0;
    }
    FUZZ_CHECK(size <= maxKeysTextBytes);
    FUZZ_CHECK(keys.version >= 1 && !keys.releaseKeys.empty());
    FUZZ_CHECK(keys.nextRoots.empty() ? keys.nextThreshold == 0
                                      : keys.nextThreshold >= 1 &&
                                            keys.nextThreshold <= (int)keys.nextRoots.size());
    std::string written = formatKeysText(keys);
    KeysText again;
    FUZZ_CHECK(parseKeysText(written.data(), written.size(), &again));
    FUZZ_CHECK(sameKeys(keys, again));
    FUZZ_CHECK(formatKeysText(again) == written);
    return 0;
}
