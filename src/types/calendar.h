// Calendar arithmetic on day numbers (days since 1-Jan-1970, day 0), in the
// proleptic Gregorian calendar, valid for every year including negative ones.
#pragma once
#include <cstdint>

namespace vanto {

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// No range check: day 0 or past the month's end rolls into the neighbouring
// month; month 0 is December of the year before, 13 and 14 are January and
// February of the year after.
int64_t day_number(int64_t year, int month, int day);
CivilDate civil_from_day(int64_t day);
// Monday 1 .. Sunday 7 (day 0, 1-Jan-1970, was a Thursday).
int weekday_of(int64_t day);
// 1..366
int yearday_of(int64_t day);

// Three-letter English month names, index 1..12 ("Jan" ...).
const char* month_abbrev(int month);

}  // namespace vanto
