// Value equality and value ordering: the two comparison primitives that the
// comparison natives, `switch`, `find`, `select`, sorting and the set natives
// share.
#pragma once
#include "core/value.h"

namespace vanto {

// Equality with a strictness switch: strict refuses integer against decimal,
// also inside blocks.
bool value_equal_general(const Value& a, const Value& b, bool strict);
inline bool value_equal(const Value& a, const Value& b, bool strict = false) {
    // Two integers, the most frequent comparison, need no dispatch.
    if (a.type == T_INTEGER && b.type == T_INTEGER) return a.integer == b.integer;
    return value_equal_general(a, b, strict);
}

// Three-way ordering: -1, 0 or 1.  Values that cannot be ordered compare as 0.
int value_compare(const Value& a, const Value& b);

// Absolute seconds of a date: the instant it denotes, zone removed.
int64_t date_absolute_seconds(const Value& d);

}  // namespace vanto
