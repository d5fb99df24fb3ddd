// The word-at-a-time search must find exactly what memchr finds, wherever
// the byte stands against the eight-byte steps.
#include "protocol/FindByte.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

TEST(FindByte, FindsWhatMemchrFindsAtEveryOffsetAndLength) {
    for (size_t length = 0; length <= 40; length++) {
        for (size_t place = 0; place <= length; place++) {
            // Bytes that differ from the wanted one by a single bit, and
            // 0x80 and 0x00, which a careless zero-byte test mistakes.
            std::string text(length, '\0');
            for (size_t i = 0; i < length; i++) {
                const char fillers[] = {'\x0b', '\x80', '\0', '\x8a', 'J'};
                text[i] = fillers[i % 5];
            }
            if (place < length) {
                text[place] = '\n';
            }
            const char* begin = text.data();
            const char* end = begin + length;
            const void* expected = memchr(begin, '\n', length);
            const char* found = findByte(begin, end, '\n');
            SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(place));
            EXPECT_EQ(expected ? (const char*)expected : end, found);
        }
    }
}

TEST(FindByte, FindsTheFirstOfSeveralAndHighBytes) {
    const std::string text = "abcdefghij\xff" "klm\xff" "nop";
    EXPECT_EQ(text.data() + 10, findByte(text.data(), text.data() + text.size(), '\xff'));
    EXPECT_EQ(text.data() + 3, findByte(text.data() + 3, text.data() + text.size(), 'd'));
    EXPECT_EQ(text.data() + 2, findByte(text.data() + 2, text.data() + 2, 'c'));
}
