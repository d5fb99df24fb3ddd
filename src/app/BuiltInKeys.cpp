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

const char* builtInProduct() {
    return VELMORA_BUILT_IN_PRODUCT;
}
