// Value equality and value ordering: the two comparison primitives that the
// comparison natives, `switch`, `find`, `select`, sorting and the set natives
// share.
#pragma once
#include "core/services.h"
#include "core/value.h"

namespace vanto {

// Equality, value_equal, is declared in core/services.h: path keys are
// compared with it too.

// Three-way ordering: -1, 0 or 1.  Values that cannot be ordered compare as 0.
int value_compare(const Value& a, const Value& b);

// Absolute seconds of a date: the instant it denotes, zone removed.
int64_t date_absolute_seconds(const Value& d);

}  // namespace vanto
