/*
 * Reads and changes the named parts of dates and times for path access. A part word is matched
 * case-insensitively against a fixed list; reading a date derives year, month and day from its day
 * number, while setting a year, month or day rebuilds the day number from the changed civil date.
 * Setting the time, date or zone writes only the matching fields and leaves the others as they
 * were.
 */
#include "core/services.h"  // date_part, set_date_part, time_part

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/error.h"
#include "core/symbol.h"
#include "types/calendar.h"

namespace vanto {

namespace {

enum DatePart { P_YEAR, P_MONTH, P_DAY, P_DATE, P_TIME, P_ZONE, P_WEEKDAY, P_YEARDAY, P_NONE };

DatePart date_part_of(uint32_t word) {
    // The order of these names must match the DatePart enum, since the loop index is cast straight
    // to the enum and P_NONE serves as the count.
    static const char* const NAMES[] = {"year", "month", "day", "date", "time", "zone", "weekday", "yearday"};
    const char* name = symbol_text(word);
    for (int i = 0; i < P_NONE; i++)
        if (strcasecmp(name, NAMES[i]) == 0) return static_cast<DatePart>(i);
    return P_NONE;
}

Value plain_date(const Value& d) { return make_date(d.date.day); }

}  // namespace

bool date_part(const Value& d, uint32_t word, Value* out) {
    CivilDate c = civil_from_day(d.date.day);
    switch (date_part_of(word)) {
        case P_YEAR: *out = make_integer(c.year); return true;
        case P_MONTH: *out = make_integer(c.month); return true;
        case P_DAY: *out = make_integer(c.day); return true;
        case P_DATE: *out = plain_date(d); return true;
        case P_TIME:
            *out = date_has_time(d) ? make_time(d.date.secs, d.date.nanos) : make_none();
            return true;
        // The zone is stored in minutes; the result is a time of that many seconds, so +5:30 is
        // 330 minutes and 19800 seconds.
        case P_ZONE: *out = make_time(static_cast<int64_t>(d.date.zone) * 60); return true;
        case P_WEEKDAY: *out = make_integer(weekday_of(d.date.day)); return true;
        case P_YEARDAY: *out = make_integer(yearday_of(d.date.day)); return true;
        case P_NONE: return false;
    }
    return false;
}

// Zone minutes are kept in 32 bits; values beyond a day either way carry no
// meaning as an offset, so they are clamped rather than wrapped.
static int32_t clamp_zone(int64_t minutes) {
    if (minutes > 100000) return 100000;
    if (minutes < -100000) return -100000;
    return static_cast<int32_t>(minutes);
}

void set_date_part(Value& d, uint32_t word, const Value& v) {
    CivilDate c = civil_from_day(d.date.day);
    DatePart part = date_part_of(word);
    switch (part) {
        case P_YEAR:
        case P_MONTH:
        case P_DAY: {
            // The year is stored unclamped; month and day go through small.
            if (v.type != T_INTEGER) raise_error("invalid-arg", "date");
            int64_t n = v.integer;
            // Months and days far out of range only roll the calendar; clamp
            // them so the arithmetic stays within 64 bits.
            auto small = [](int64_t x) { return static_cast<int>(x > 1000000 ? 1000000 : x < -1000000 ? -1000000 : x); };
            if (part == P_YEAR) c.year = n;
            if (part == P_MONTH) c.month = small(n);
            if (part == P_DAY) c.day = small(n);
            d.date.day = day_number(c.year, c.month, c.day);
            return;
        }
        case P_DATE:
            if (v.type != T_DATE) raise_error("invalid-arg", "date");
            // Only the day number changes; the time, zone and flags of d are kept.
            d.date.day = v.date.day;
            return;
        case P_ZONE:
            // Seconds are truncated toward zero into minutes, so 90 seconds gives 1 minute.
            if (v.type == T_TIME) d.date.zone = clamp_zone(v.time.seconds / 60);
            else if (v.type == T_DATE) d.date.zone = v.date.zone;
            else if (v.type == T_INTEGER) d.date.zone = clamp_zone(v.integer / 60 > 100000 || v.integer / 60 < -100000 ? v.integer : v.integer * 60);
            else raise_error("invalid-arg", "zone");
            return;
        case P_TIME:
            // none removes the time altogether, zeroing the zone with it.
            if (v.type == T_NONE) {
                d.date.secs = 0;
                d.date.nanos = 0;
                d.date.zone = 0;
                d.flags &= static_cast<uint16_t>(~FLAG_HAS_TIME);
                return;
            }
            if (v.type == T_TIME) {
                d.date.secs = v.time.seconds;
                d.date.nanos = v.time.nanos;
            } else if (v.type == T_DATE) {
                d.date.secs = v.date.secs;
                d.date.nanos = v.date.nanos;
            } else if (v.type == T_INTEGER) {
                d.date.secs = v.integer;
                d.date.nanos = 0;
            } else if (v.type == T_DECIMAL && std::isfinite(v.decimal) && std::fabs(v.decimal) < 9e18) {
                double whole = std::floor(v.decimal);
                d.date.secs = static_cast<int64_t>(whole);
                d.date.nanos = static_cast<int32_t>(std::round((v.decimal - whole) * 1e9));
            } else {
                raise_error("invalid-arg", "time");
            }
            d.flags |= FLAG_HAS_TIME;
            return;
        // weekday and yearday can be read but not set, so they land here with unknown words.
        default:
            raise_error("no-field", symbol_text(word));
    }
}

Value time_part(const Value& t, uint32_t word) {
    const char* name = symbol_text(word);
    int64_t s = t.time.seconds;
    // Hours are not reduced modulo 24; 3725.5 seconds gives hour 1, minute 2, second 5.5.
    if (strcasecmp(name, "hour") == 0) return make_integer(s / 3600);
    if (strcasecmp(name, "minute") == 0) return make_integer((s % 3600) / 60);
    if (strcasecmp(name, "second") == 0) return make_decimal(static_cast<double>(s % 60) + t.time.nanos / 1e9);
    raise_error("no-field", name);
}

}  // namespace vanto
