// Calendar arithmetic: day numbers, civil dates, weekdays and yeardays.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "types/calendar.h"

using namespace vanto;

namespace {

// Independent of the code under test: the Gregorian leap rule and month
// lengths, for walking the calendar one day at a time.
bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int64_t y, int m) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

::testing::AssertionResult is_civil(const CivilDate& c, int64_t y, int m, int d) {
    if (c.year == y && c.month == m && c.day == d) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << c.day << "-" << c.month << "-" << c.year << ", expected "
                                         << d << "-" << m << "-" << y;
}

}  // namespace

TEST(Calendar, KnownDayNumbers) {
    struct Case {
        int64_t year;
        int month, day;
        int64_t number;
    };
    const Case cases[] = {
        {1970, 1, 1, 0},         {1969, 12, 31, -1},     {2000, 3, 1, 11017},
        {2000, 2, 29, 11016},    {2011, 1, 30, 15004},   {1, 1, 1, -719162},
        {9999, 12, 31, 2932896}, {1600, 2, 29, -135081}, {1900, 3, 1, -25508},
        {0, 3, 1, -719468},      // the start of the 400-year cycle the arithmetic counts from
        {-400, 3, 1, -719468 - 146097},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(day_number(c.year, c.month, c.day), c.number) << c.day << "-" << c.month << "-" << c.year;
        EXPECT_TRUE(is_civil(civil_from_day(c.number), c.year, c.month, c.day));
    }
}

TEST(Calendar, OutOfRangePartsRollOver) {
    struct Case {
        int64_t year;
        int month, day;
        int64_t y2;
        int m2, d2;  // the date it rolls to
    };
    const Case cases[] = {
        {1900, 2, 29, 1900, 3, 1},    // 1900 is no leap year
        {2001, 2, 29, 2001, 3, 1},
        {2000, 2, 30, 2000, 3, 1},
        {2001, 2, 31, 2001, 3, 3},    // d/month: 2 on 31-Jan-2001
        {2001, 4, 31, 2001, 5, 1},
        {2000, 3, 0, 2000, 2, 29},    // day 0 is the last of the month before
        {2000, 1, 0, 1999, 12, 31},
        {2000, 1, -30, 1999, 12, 1},
        {2000, 1, 366, 2000, 12, 31},
        {2000, 0, 15, 1999, 12, 15},  // month 0: December of the year before
        {2000, 0, 32, 2000, 1, 1},
        {2000, 13, 1, 2001, 1, 1},    // 13 and 14: January and February after
        {2000, 14, 29, 2001, 3, 1},
        {2003, 14, 29, 2004, 2, 29},
        {-1, 13, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        int64_t n = day_number(c.year, c.month, c.day);
        EXPECT_EQ(n, day_number(c.y2, c.m2, c.d2)) << c.day << "-" << c.month << "-" << c.year;
        EXPECT_TRUE(is_civil(civil_from_day(n), c.y2, c.m2, c.d2)) << c.day << "-" << c.month << "-" << c.year;
    }
}

// Walk day by day from 1-Jan of 1000 BC (year -999) to the end of 3000: each
// day number must follow the previous one by exactly one calendar day, and
// convert back to itself.
TEST(Calendar, ConsecutiveDaysOverThreeMillennia) {
    int64_t year = -999;
    int month = 1, day = 1;
    const int64_t first = day_number(year, month, day);
    for (int64_t n = first; year <= 3000; n++) {
        CivilDate c = civil_from_day(n);
        ASSERT_TRUE(is_civil(c, year, month, day)) << "day number " << n;
        ASSERT_EQ(day_number(year, month, day), n);
        if (++day > month_length(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                year++;
            }
        }
    }
}

TEST(Calendar, RoundTripAcrossAWideRange) {
    // Sparse steps through hundreds of millions of years either side.
    for (int64_t n = -200000000000LL; n <= 200000000000LL; n += 7919LL * 10007LL) {
        CivilDate c = civil_from_day(n);
        ASSERT_GE(c.month, 1);
        ASSERT_LE(c.month, 12);
        ASSERT_GE(c.day, 1);
        ASSERT_LE(c.day, month_length(c.year, c.month)) << n;
        ASSERT_EQ(day_number(c.year, c.month, c.day), n) << c.day << "-" << c.month << "-" << c.year;
    }
}

TEST(Calendar, ExtremeInputsStayDefined) {
    // Nothing here may overflow (the sanitizer build checks) and every day
    // number still has a valid civil date.
    for (int64_t n : {INT64_MIN, INT64_MIN + 1, INT64_MAX - 1, INT64_MAX}) {
        CivilDate c = civil_from_day(n);
        EXPECT_GE(c.month, 1);
        EXPECT_LE(c.month, 12);
        EXPECT_GE(c.day, 1);
        EXPECT_LE(c.day, 31);
        int wd = weekday_of(n);
        EXPECT_GE(wd, 1);
        EXPECT_LE(wd, 7);
    }
    day_number(INT64_MAX, INT32_MAX, INT32_MAX);
    day_number(INT64_MIN, INT32_MIN, INT32_MIN);
    day_number(0, -1, 0);
    day_number(0, 15, 0);
}

TEST(Calendar, Weekday) {
    struct Case {
        int64_t day;
        int weekday;
    };
    const Case cases[] = {
        {0, 4},    // 1-Jan-1970 was a Thursday
        {4, 1},    // 5-Jan-1970, Monday
        {3, 7},    // Sunday
        {-1, 3},   // 31-Dec-1969, Wednesday
        {-3, 1},
        {-4, 7},
        {-7, 4},
        {15004, 7},                      // 30-Jan-2011
        {-719162, 1},                    // 1-Jan-0001, Monday
        {day_number(2000, 2, 29), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(weekday_of(c.day), c.weekday) << "day " << c.day;
    // A week later is the same weekday, also across zero.
    for (int64_t d = -30; d < 30; d++) EXPECT_EQ(weekday_of(d), weekday_of(d + 7));
}

TEST(Calendar, Yearday) {
    struct Case {
        int64_t year;
        int month, day;
        int yearday;
    };
    const Case cases[] = {
        {2000, 12, 31, 366}, {2001, 12, 31, 365}, {1900, 12, 31, 365}, {1970, 1, 1, 1},
        {2000, 3, 1, 61},    {2001, 3, 1, 60},    {0, 12, 31, 366},    {-1, 12, 31, 365},
        {-4, 12, 31, 366},   {-100, 3, 1, 60},    {-2000, 12, 31, 366},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yearday_of(day_number(c.year, c.month, c.day)), c.yearday) << c.day << "-" << c.month << "-" << c.year;
}

TEST(Calendar, MonthNames) {
    EXPECT_STREQ(month_abbrev(1), "Jan");
    EXPECT_STREQ(month_abbrev(12), "Dec");
    // Out-of-range months still give a text rather than reading past the table.
    EXPECT_NE(month_abbrev(0), nullptr);
    EXPECT_NE(month_abbrev(13), nullptr);
    EXPECT_NE(month_abbrev(-5), nullptr);
}
