// The test executable's trusted key list: set by the tests themselves.
#include "update/TrustedKeys.h"
#include "update/BuiltInProduct.h"

#include <string>
#include <vector>

#include "TestSigning.h"

// The getters hand out raw C strings, so these vectors own the characters that the pointer vectors
// refer to.
static std::vector<std::string> keyTexts;
static std::vector<const char*> keyPointers;
static std::vector<std::string> rootTexts;
static std::vector<const char*> rootPointers;
static int rootThreshold = 1;

// Copies the keys first and takes c_str() from the copy, so the pointers outlive the caller's
// vector. They hold until the next call for the same pair, which replaces both texts and pointers.
static void keepTexts(const std::vector<std::string>& keys, std::vector<std::string>& texts,
                      std::vector<const char*>& pointers) {
    texts = keys;
    pointers.clear();
    for (const std::string& key : texts) {
        pointers.push_back(key.c_str());
    }
}

void setTrustedKeysForTest(const std::vector<std::string>& keys) {
    keepTexts(keys, keyTexts, keyPointers);
}

TrustedKeyTexts trustedKeyTexts() {
    return {keyPointers.data(), keyPointers.size()};
}

void setRootKeysForTest(const std::vector<std::string>& roots, int threshold) {
    keepTexts(roots, rootTexts, rootPointers);
    rootThreshold = threshold;
}

TrustedKeyTexts rootKeyTexts() {
    return {rootPointers.data(), rootPointers.size()};
}

int rootKeyThreshold() {
    return rootThreshold;
}

static std::string product;

void setProductForTest(const std::string& name) {
    product = name;
}

// The pointer is good until the next setProductForTest; before the first one it leads to an empty
// string.
const char* builtInProduct() {
    return product.c_str();
}
