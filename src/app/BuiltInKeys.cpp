// The trusted key list of one executable; the build writes TrustedKeyList.h
// for each executable from its keys.
#include "update/TrustedKeys.h"
#include "update/BuiltInProduct.h"

#include "TrustedKeyList.h"

// The last element only keeps the array from being empty.
static const char* const builtInKeys[] = {VELMORA_TRUSTED_KEYS nullptr};

TrustedKeyTexts trustedKeyTexts() {
    return {builtInKeys, sizeof(builtInKeys) / sizeof(builtInKeys[0]) - 1};
}

static const char* const builtInRoots[] = {VELMORA_ROOT_KEYS nullptr};

TrustedKeyTexts rootKeyTexts() {
    return {builtInRoots, sizeof(builtInRoots) / sizeof(builtInRoots[0]) - 1};
}

int rootKeyThreshold() {
    return VELMORA_ROOT_THRESHOLD;
}

const char* builtInProduct() {
    return VELMORA_BUILT_IN_PRODUCT;
}
