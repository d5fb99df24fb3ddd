// The strict UTC times of signed texts, both ways.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "protocol/UtcTime.h"

namespace {

bool parse(const std::string& text, int64_t* seconds) {
    return parseUtcTime(text.data(), text.size(), seconds);
}

}  // namespace

TEST(UtcTime, ReadsKnownTimesAndWritesThemBack) {
    struct Case {
        const char* text;
        int64_t seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-02T00:00:01Z", 86401},
        {"1969-12-31T23:59:59Z", -1},
        {"2000-02-29T12:00:00Z", 951825600},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2038-01-19T03:14:08Z", 2147483648LL},
        {"2100-03-01T00:00:00Z", 4107542400LL},
        {"2026-12-31T23:59:59Z", 1798761599LL},
        {"9999-12-31T23:59:59Z", 253402300799LL},
        {"0000-01-01T00:00:00Z", -62167219200LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The start value differs from every expected result, so the row for the epoch, which
        // expects 0, shows that the parser really wrote it.
        int64_t seconds = 7;
        ASSERT_TRUE(parse(c.text, &seconds));
        EXPECT_EQ(c.seconds, seconds);
        // Times before the epoch need division that rounds down: -1 is second 86399 of the day
        // before, not a second of day 0.
        EXPECT_EQ(c.text, formatUtcTime(c.seconds));
    }
}

TEST(UtcTime, RefusesAnythingButTheExactForm) {
    const char* const texts[] = {
        "",
        "2026-01-01T00:00:00",       // no Z
        "2026-01-01T00:00:00z",
        "2026-01-01 00:00:00Z",
        "2026-01-01T00:00:00+00:00",
        "2026-01-01T00:00:00.0Z",
        "2026-1-01T00:00:00Z",
        " 2026-01-01T00:00:00Z",
        "2026-01-01T00:00:00Z ",
        "2026/01/01T00:00:00Z",
        "2026-01-01T00-00-00Z",
        "+026-01-01T00:00:00Z",
        "2026-00-01T00:00:00Z",      // month 0
        "2026-13-01T00:00:00Z",
        "2026-01-00T00:00:00Z",
        "2026-01-32T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-02-29T00:00:00Z",      // not a leap year
        "1900-02-29T00:00:00Z",      // a century, not a leap year
        "2026-01-01T24:00:00Z",
        "2026-01-01T00:60:00Z",
        "2026-01-01T00:00:60Z",      // no leap seconds
        "2026-0a-01T00:00:00Z",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        int64_t seconds = 7;
        EXPECT_FALSE(parse(text, &seconds));
        // A refused text must leave the caller's value alone, so the 7 has to survive.
        EXPECT_EQ(7, seconds);
    }
    // A zero byte inside the 20 characters is not a digit either.
    int64_t seconds = 7;
    // The length is passed by hand because the parse helper takes a std::string, which would end
    // at the zero byte. The text would then be refused for having 18 characters, and the digit
    // check would go untested.
    EXPECT_FALSE(parseUtcTime("2026-01-01T00:00:0\0Z", 20, &seconds));
}

TEST(UtcTime, EveryDayOfFourCenturiesGoesRoundTrip) {
    // 1900 to 2300 holds every kind of leap rule; the next day is always
    // 86400 seconds on.
    int64_t start = 0;
    ASSERT_TRUE(parse("1900-01-01T00:00:00Z", &start));
    int64_t end = 0;
    ASSERT_TRUE(parse("2300-01-01T00:00:00Z", &end));
    int days = 0;
    for (int64_t at = start; at < end; at += 86400) {
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so three different fields are written
        // each day and a mix-up of them shows in the text from position 10 on.
        std::string text = formatUtcTime(at + 3723);
        int64_t back = 0;
        // The assertions end the test at the first bad day, where expectations could report the
        // same fault for each of the many days after it.
        ASSERT_TRUE(parse(text, &back)) << text;
        ASSERT_EQ(at + 3723, back) << text;
        ASSERT_EQ("T01:02:03Z", text.substr(10)) << text;
        days++;
    }
    // Of the 100 years divisible by four from 1900 to 2299, the centuries 1900, 2100 and 2200 are
    // not leap years, which leaves 97 extra days.
    EXPECT_EQ(400 * 365 + 97, days);
}

TEST(UtcTime, WritesNothingOutsideFourDigitYears) {
    // The first second of year 10000, then the last one before year 0. Both are one step past the
    // times that the table above converts, and the answer is an empty text.
    EXPECT_EQ("", formatUtcTime(253402300800LL));
    EXPECT_EQ("", formatUtcTime(-62167219201LL));
}
