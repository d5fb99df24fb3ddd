// The UTF-8 to UTF-16 converter: the strict form agrees with a decoder
// written from the code point rules; the replacing form gives the same
// where the bytes are valid and well-formed UTF-16 always, which converts
// back unchanged; the bytes as UTF-16 units, when well-formed, come back
// through UTF-8 the same.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../FuzzCheck.h"
#include "../Utf16Reference.h"
#include "protocol/Utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes((const char*)data, size);
    std::u16string strict;
    bool valid = utf8ToUtf16(bytes.data(), bytes.size(), &strict);
    std::u16string expected;
    FUZZ_CHECK(valid == referenceUtf16(bytes, &expected));
    FUZZ_CHECK(strict == (valid ? expected : std::u16string()));

    std::u16string replaced = utf8ToUtf16Replacing(bytes.data(), bytes.size());
    FUZZ_CHECK(!valid || replaced == strict);
    FUZZ_CHECK(replaced.size() <= bytes.size());
    std::string again;
    FUZZ_CHECK(utf16ToUtf8(replaced, &again));
    std::u16string back;
    FUZZ_CHECK(utf8ToUtf16(again.data(), again.size(), &back) && back == replaced);
    FUZZ_CHECK(!valid || again == bytes);

    // As a zero-terminated text: the replacing form of the text and its
    // terminator, up to the first zero unit.
    std::u16string withTerminator = utf8ToUtf16Replacing(bytes.c_str(), strlen(bytes.c_str()) + 1);
    FUZZ_CHECK(unitsOf(utf8ToWideUnits(bytes.c_str())) ==
               withTerminator.substr(0, withTerminator.find(u'\0')));

    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        units += (char16_t)(data[i] | data[i + 1] << 8);
    }
    std::string encoded;
    if (utf16ToUtf8(units, &encoded)) {
        std::u16string decoded;
        FUZZ_CHECK(utf8ToUtf16(encoded.data(), encoded.size(), &decoded) && decoded == units);
    }
    return 0;
}
