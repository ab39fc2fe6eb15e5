// Reading and setting the parts of dates and times through paths
// (d/year, d/time: 10:00, t/minute).
#pragma once
#include "core/value.h"

namespace vanto {

// The part of a date named by word; false when the word names no part (the
// caller then handles it like any unknown path word).
bool date_part(const Value& date, uint32_t word, Value* out);
// Change the part of a date in place; raises "invalid-arg" with "date",
// "zone" or "time" for a value of the wrong type and "no-field" for a word
// that names no part.
void set_date_part(Value& date, uint32_t word, const Value& v);
// hour, minute, second of a time; raises "no-field" for other words.
Value time_part(const Value& time, uint32_t word);

}  // namespace vanto
