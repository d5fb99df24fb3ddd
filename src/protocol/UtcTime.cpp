/*
 * Converts between UTC text and seconds by way of a day count. Parsing checks the shape, then the
 * ranges, then the day of the month, and only then does the arithmetic; formatting splits off the
 * time of day and turns the days back into a date. The two date functions are inverses and must
 * keep the same constants.
 */
#include "protocol/UtcTime.h"

#include <stdio.h>

static const int64_t secondsPerDay = 86400;

static bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; parseUtcTime checks that first.
static int daysInMonth(int64_t year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date (negative before it): the civil-date
// count of Howard Hinnant's days_from_civil, which needs no table or loop.
static int64_t daysFromCivil(int64_t year, int month, int day) {
    // The year is counted from March, so that a leap day comes last and shifts no other month;
    // January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // Days before the month, counted from March: April gives (153 + 2) / 5 = 31.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. 1970-01-01 is 4 * 146097 + 135080 = 719468 days after
    // 0000-03-01, so it comes out as 0.
    return era * 146097 + dayOfEra - 719468;
}

static void civilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = (int)(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// count decimal digits at text[at], or -1.
static int64_t digitsAt(const char* text, size_t at, int count) {
    int64_t value = 0;
    for (int i = 0; i < count; i++) {
        char c = text[at + i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool parseUtcTime(const char* text, size_t length, int64_t* seconds) {
    static const char pattern[] = "0000-00-00T00:00:00Z";
    if (length != sizeof(pattern) - 1) {
        return false;
    }
    for (size_t i = 0; i < length; i++) {
        // A "0" in the pattern stands for a digit, which digitsAt checks below; the other
        // characters must match exactly.
        if (pattern[i] != '0' && text[i] != pattern[i]) {
            return false;
        }
    }
    int64_t year = digitsAt(text, 0, 4);
    int64_t month = digitsAt(text, 5, 2);
    int64_t day = digitsAt(text, 8, 2);
    int64_t hour = digitsAt(text, 11, 2);
    int64_t minute = digitsAt(text, 14, 2);
    int64_t second = digitsAt(text, 17, 2);
    // The lower bounds also catch the -1 of digitsAt. The month must pass here before daysInMonth
    // uses it as an index.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    if (day > daysInMonth(year, (int)month)) {
        return false;
    }
    *seconds = daysFromCivil(year, (int)month, (int)day) * secondsPerDay + hour * 3600 +
               minute * 60 + second;
    return true;
}

std::string formatUtcTime(int64_t seconds) {
    // Floor division, so times before 1970 keep a time of day in range.
    int64_t days = seconds / secondsPerDay;
    int64_t rest = seconds % secondsPerDay;
    // For -1 second the division gives day 0 and rest -1, which become day -1 and 86399:
    // 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        days -= 1;
    }
    int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, &year, &month, &day);
    // Beyond four digits the text would no longer have the length that parseUtcTime accepts.
    if (year < 0 || year > 9999) {
        return std::string();
    }
    char text[32];
    snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02dZ", (int)year, month, day,
             (int)(rest / 3600), (int)(rest / 60 % 60), (int)(rest % 60));
    return text;
}
