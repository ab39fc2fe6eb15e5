#include "types/calendar.h"

namespace vanto {

// Division rounding toward minus infinity; C++ truncates toward zero.
static int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

// Years beyond this are clamped so the day arithmetic cannot overflow; no
// text or calculation reaches them meaningfully.
static constexpr int64_t YEAR_LIMIT = 1000000000000LL;

int64_t day_number(int64_t year, int month, int day) {
    if (year > YEAR_LIMIT) year = YEAR_LIMIT;
    if (year < -YEAR_LIMIT) year = -YEAR_LIMIT;
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t m = month <= 2 ? month + 9 : month - 3;
    int64_t doy = (153 * m + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_day(int64_t z) {
    // Keep the shift from overflowing at the extremes of the 64-bit range.
    if (z > INT64_MAX - 719468) z = INT64_MAX - 719468;
    z += 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

int weekday_of(int64_t day) {
    int64_t w = (day % 7 + 7 + 3) % 7;
    return static_cast<int>(w) + 1;
}

int yearday_of(int64_t day) {
    return static_cast<int>(day - day_number(civil_from_day(day).year, 1, 1) + 1);
}

const char* month_abbrev(int month) {
    static const char* const NAMES[13] = {"?",   "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return (month >= 1 && month <= 12) ? NAMES[month] : NAMES[0];
}

}  // namespace vanto
