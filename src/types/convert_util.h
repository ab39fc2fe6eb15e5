// Helpers shared by the conversion files (convert.cpp, make.cpp,
// make_object.cpp); not part of the conversion interface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto {

// Conversions of doubles and 64-bit arithmetic that stop at the 64-bit
// limits instead of overflowing; NaN gives 0.
int64_t saturate(double d);
int64_t add_saturate(int64_t a, int64_t b);
int64_t mul_saturate(int64_t a, int64_t b);

// The bytes of a byte-series value from its current position to the tail
// (none when the position lies past the tail).  Not zero-terminated in
// general: a string may view a binary's series.
struct TextSpan {
    const char* p;
    std::size_t n;
};
TextSpan text_at(const Value& v);

// A new series of an any-string type holding the bytes.
Value new_text(Type t, TextSpan text);
// A new series of an any-string type holding the formed text of v.
Value formed_as(Type t, const Value& v);

// Optional white space, one optional sign, then decimal digits; the value
// saturates at the 64-bit limits.
struct ScannedInteger {
    int64_t value;
    bool digits;      // at least one digit was read
    const char* end;  // just after the last character read
};
ScannedInteger read_integer(const char* p, const char* end);

// A time of floor(x) seconds and the rounded rest in nanoseconds.
Value time_from_seconds(double x);
// The date a block names (day month year, or year month day, then an
// optional time and zone); raises "invalid-arg" "date" when it names none.
Value date_from_block(const Value& block);
// A word of an any-word type spelled like v.
Value word_of(Type t, const Value& v);

}  // namespace vanto
