// UTC times of the signed texts: strict parse, and format back.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "protocol/UtcTime.h"

TEST(UtcTime, KnownTimesParseAndFormatBack) {
    const struct {
        const char* text;
        int64_t seconds;
    } known[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:34:56Z", 951827696},
        {"2024-12-31T23:59:59Z", 1735689599},
        {"2038-01-19T03:14:08Z", 2147483648LL},  // past 32 bits
        {"2100-03-01T00:00:00Z", 4107542400LL},
        {"9999-12-31T23:59:59Z", 253402300799LL},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.text);
        int64_t seconds = -1;
        ASSERT_TRUE(parseUtcTime(k.text, strlen(k.text), &seconds));
        EXPECT_EQ(k.seconds, seconds);
        EXPECT_EQ(k.text, formatUtcTime(k.seconds));
    }
}

TEST(UtcTime, EveryDayOfFourHundredYearsRoundTrips) {
    for (int64_t day = 0; day < 146097; day += 1) {
        int64_t seconds = day * 86400 + (day * 7919) % 86400;
        std::string text = formatUtcTime(seconds);
        int64_t back = -1;
        ASSERT_TRUE(parseUtcTime(text.data(), text.size(), &back)) << text;
        ASSERT_EQ(seconds, back) << text;
    }
}

TEST(UtcTime, RefusesAnythingButTheExactForm) {
    const char* refused[] = {
        "2024-02-30T00:00:00Z",   // no such day
        "2023-02-29T00:00:00Z",   // not a leap year
        "2100-02-29T00:00:00Z",   // a century without a leap day
        "2024-13-01T00:00:00Z", "2024-00-01T00:00:00Z", "2024-01-00T00:00:00Z",
        "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z", "2024-01-01T00:00:60Z",
        "1969-12-31T23:59:59Z",   // before 1970
        "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00z",
        "2024-01-01T00:00:00+00:00", "2024-1-01T00:00:00Z", " 2024-01-01T00:00:00Z",
        "2024-01-01T00:00:00Z ", "2024-01-01T00:00:0xZ", "+024-01-01T00:00:00Z", "",
    };
    for (const char* text : refused) {
        int64_t seconds = 7;
        EXPECT_FALSE(parseUtcTime(text, strlen(text), &seconds)) << text;
        EXPECT_EQ(7, seconds) << text;
    }
}
