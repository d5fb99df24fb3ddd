// The test executable's trusted key list: set by the tests themselves.
#include "update/TrustedKeys.h"
#include "update/BuiltInProduct.h"

#include <string>
#include <vector>

#include "TestSigning.h"

static std::vector<std::string> keyTexts;
static std::vector<const char*> keyPointers;

void setTrustedKeysForTest(const std::vector<std::string>& keys) {
    keyTexts = keys;
    keyPointers.clear();
    for (const std::string& key : keyTexts) {
        keyPointers.push_back(key.c_str());
    }
}

TrustedKeyTexts trustedKeyTexts() {
    return {keyPointers.data(), keyPointers.size()};
}

static std::string product;

void setProductForTest(const std::string& name) {
    product = name;
}

const char* builtInProduct() {
    return product.c_str();
}
