// The kept keys state: what is read keeps a usable root set, and written
// again reads back the same and writes the same text.
#include <stdint.h>

#include <string>

#include "../FuzzCheck.h"
#include "update/KeysStateText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeysState state;
    if (!parseKeysState((const char*)data, size, &state)) {
        return 0;
    }
    FUZZ_CHECK(state.version >= 0);
    if (state.rotated) {
        FUZZ_CHECK(state.roots.threshold >= 1 &&
                   (int)state.roots.keys.size() >= state.roots.threshold);
    } else {
        FUZZ_CHECK(state.roots.keys.empty());
    }
    std::string written = formatKeysState(state);
    KeysState again;
    FUZZ_CHECK(parseKeysState(written.data(), written.size(), &again));
    FUZZ_CHECK(again.version == state.version && again.rotated == state.rotated &&
               again.roots.keys == state.roots.keys &&
               again.roots.threshold == state.roots.threshold);
    FUZZ_CHECK(formatKeysState(again) == written);
    return 0;
}
