// `now`: the current local date and time, or one part of it.
#include <ctime>

#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "types/calendar.h"

namespace vanto {

namespace {

// Seconds since 1-Jan-1970 of a broken-down time read as if it were UTC.
int64_t seconds_as_utc(const std::tm& t) {
    return day_number(int64_t{t.tm_year} + 1900, t.tm_mon + 1, t.tm_mday) * 86400 +
           int64_t{t.tm_hour} * 3600 + t.tm_min * 60 + t.tm_sec;
}

bool refinement_used(const Value* args, int count, const char* name) {
    int slot = refinement_slot(g_current_native, name);
    return slot >= 0 && slot < count && is_truthy(args[slot]);
}

// The clock has one-second resolution; /precise is accepted and changes
// nothing.  The zone is the local time minus UTC, so it includes daylight
// saving time while that is in force.
void native_now(Value* result, Value* args, int count) {
    std::time_t clock = std::time(nullptr);
    // Picks up a change of the TZ variable made while running.
    tzset();
    std::tm local{}, utc{};
    localtime_r(&clock, &local);
    gmtime_r(&clock, &utc);
    const int64_t zone = (seconds_as_utc(local) - seconds_as_utc(utc)) / 60;
    const int64_t day = day_number(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday);
    const int64_t secs = int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec;

    // The first refinement set, in this order, decides the result.
    auto used = [&](const char* name) { return refinement_used(args, count, name); };
    if (used("year")) *result = make_integer(int64_t{local.tm_year} + 1900);
    else if (used("month")) *result = make_integer(local.tm_mon + 1);
    else if (used("day")) *result = make_integer(local.tm_mday);
    else if (used("weekday")) *result = make_integer(weekday_of(day));
    else if (used("yearday")) *result = make_integer(yearday_of(day));
    else if (used("time")) *result = make_time(secs);
    else if (used("zone")) *result = make_time(zone * 60);
    else if (used("date")) *result = make_date(day);
    else *result = make_date_time(day, secs, 0, static_cast<int32_t>(zone));
}

const NativeBinding DATE_NATIVES[] = {
    {"now", native_now},
};

}  // namespace

void register_date_natives() { register_natives(DATE_NATIVES); }

}  // namespace vanto
